/*
 * Checks the instance record: two strings, a count and an array of 4x4 matrices. It is written by
 * write and built by the static read, with no type code in front, so the entity helpers for
 * writing and reading don't apply here. Matrices read from a memory stream borrow its buffer, so
 * the stream has to outlive the record.
 */
#include "entities/instance_info.h"

#include "entity_bytes.h"

#include <gtest/gtest.h>

namespace {

using ms::InstanceInfo;
using zv::test::Bytes;

std::string writtenRecord(const InstanceInfo& info) {
  std::ostringstream out;
  info.write(out);
  return out.str();
}

TEST(InstanceInfo, PathOnlyRecordTakesTwentyBytes) {
  auto info = InstanceInfo::create();
  info->path = "/Cube";
  // "/Cube" takes a 4-byte length and 8 padded bytes; the empty parent path and the zero matrix
  // count add 4 each, which makes 20.
  EXPECT_EQ(writtenRecord(*info), Bytes().str("/Cube").str("").u32(0).str());
  EXPECT_EQ(writtenRecord(*info).size(), 20u);
}

TEST(InstanceInfo, TwoMatricesRoundTripBorrowingTheBuffer) {
  auto info = InstanceInfo::create();
  info->path = "/A";
  info->parentPath = "/P";
  mu::float4x4 m{};
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
  info->matrices.push_back(m);
  // Makes the second matrix differ from the first in its last element, so swapped or repeated
  // matrices are told apart.
  m[15] = 99;
  info->matrices.push_back(m);

  Bytes golden = Bytes().str("/A").str("/P").u32(2);
  golden.raw(info->matrices.cdata(), 128);
  const std::string bytes = writtenRecord(*info);
  EXPECT_EQ(bytes, golden.str());

  mu::MemoryStream in(bytes);
  auto back = InstanceInfo::read(in);
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_TRUE(back->matrices.isView());
  EXPECT_EQ(back->matrices[1][15], 99);
  EXPECT_EQ(writtenRecord(*back), bytes);

  for (std::size_t n = 0; n < bytes.size(); ++n) {
    mu::MemoryStream memory(bytes.substr(0, n));
    EXPECT_THROW(InstanceInfo::read(memory), mu::ReadError) << n;
    zv::test::OneWayStream oneWay(bytes.substr(0, n));
    EXPECT_THROW(InstanceInfo::read(oneWay), mu::ReadError) << n;
  }
}

TEST(InstanceInfo, HugeMatrixCountIsRefused) {
  // At 64 bytes a matrix this count claims almost 128 GiB, while the input ends right after it.
  const std::string bytes = Bytes().str("").str("").u32(0x7FFFFFFF).str();
  mu::MemoryStream memory(bytes);
  EXPECT_THROW(InstanceInfo::read(memory), mu::ReadError);
  zv::test::OneWayStream oneWay(bytes);
  EXPECT_THROW(InstanceInfo::read(oneWay), mu::ReadError);
}

TEST(InstanceInfo, ReleasedRecordComesBackEmpty) {
  auto info = InstanceInfo::create();
  info->path = "/A";
  info->parentPath = "/B";
  info->matrices.push_back({});
  info.reset();
  auto again = InstanceInfo::create();
  EXPECT_TRUE(again->path.empty());
  EXPECT_TRUE(again->parentPath.empty());
  EXPECT_TRUE(again->matrices.empty());
}

}  // namespace
