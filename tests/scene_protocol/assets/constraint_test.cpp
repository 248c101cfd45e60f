/*
 * Checks the bytes of the five constraint kinds, the factory that picks the class from the leading
 * type code, and the reset of a used constraint. The kinds share a path and a list of source
 * paths; the parent constraint adds a counted block of records, which it borrows from the buffer
 * when read from a memory stream.
 */
#include "wire_bytes.h"

#include "wire/memory_stream.h"

#include <gtest/gtest.h>

namespace {

using zv::test::WireBytes;
using zv::test::serialized;

TEST(Constraint, AimConstraintGoldenBytes) {
  auto aim = ms::acquire<ms::AimConstraint>();
  aim->path = "a";
  // The length 16 is needed because the literal is full of zeros and would otherwise end after its
  // first byte.
  EXPECT_EQ(serialized(*aim), std::string("\x01\x00\x00\x00"
                                          "\x01\x00\x00\x00" "a\0\0\0"
                                          "\x00\x00\x00\x00",
                                          16));
}

TEST(Constraint, ParentConstraintAppendsItsRecordsUnpadded) {
  auto parent = ms::acquire<ms::ParentConstraint>();
  parent->path = "/child";
  parent->sources = {"/p1", "/p2"};
  parent->parentRecords.resize(2);
  // Spreads 14 different values over two records of seven words: i = 9 goes to record 1, word 2,
  // as 109.
  for (std::uint32_t i = 0; i < 14; ++i) parent->parentRecords[i / 7].words[i % 7] = 100 + i;

  WireBytes golden;
  golden.i32(2).str("/child").u32(2).str("/p1").str("/p2").u32(2);
  for (std::uint32_t i = 0; i < 14; ++i) golden.u32(100 + i);
  EXPECT_EQ(serialized(*parent), golden.bytes());
  // Code 4, path 4 + 6 + 2 padding, source count 4, two sources of 4 + 3 + 1, record count 4, and
  // 14 words of 4 bytes.
  EXPECT_EQ(golden.bytes().size(), 4 + 12 + 4 + 16 + 4 + 56u);
}

// The scene reads each constraint through the factory; the base (code 0) and codes past 5 have
// no class and fail the read rather than leave the record's bytes unread.
TEST(Constraint, CodesWithoutAClassFailTheRead) {
  for (std::int32_t code : {0, 6}) {
    std::istringstream in(WireBytes().i32(code).str("a").u32(0).bytes());
    EXPECT_THROW(zv::test::readConstraint(in), mu::ReadError) << code;
  }
}

TEST(Constraint, EveryKindReadsBackAsItsOwnClass) {
  const std::vector<std::shared_ptr<ms::Constraint>> kinds = {
      ms::acquire<ms::AimConstraint>(), ms::acquire<ms::ParentConstraint>(),
      ms::acquire<ms::PositionConstraint>(), ms::acquire<ms::RotationConstraint>(),
      ms::acquire<ms::ScaleConstraint>()};
  // The list above has to stay in the order of the type codes, 1 to 5, for this counter to match.
  std::int32_t code = 1;
  for (const auto& constraint : kinds) {
    EXPECT_EQ(static_cast<std::int32_t>(constraint->getType()), code++);
    constraint->path = "/target";
    constraint->sources = {"/s"};
    std::istringstream in(serialized(*constraint));
    const auto read = zv::test::readConstraint(in);
    // Applied to the objects, typeid gives their real class and not the base the pointers name.
    EXPECT_EQ(typeid(*read), typeid(*constraint));
    EXPECT_TRUE(read->equals(*constraint));
    // The read took the whole record. A byte left over would be taken for the start of whatever
    // follows in a scene.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
  }
}

TEST(Constraint, ClearedParentHoldsNoRecordsAndForgetsTheStream) {
  auto parent = ms::acquire<ms::ParentConstraint>();
  parent->path = "p";
  parent->parentRecords.resize(1);
  parent->parentRecords[0] = {{1, 2, 3, 4, 5, 6, 7}};
  {
    mu::MemoryStream in(serialized(*parent));
    const auto read = zv::test::readConstraint(in);
    auto& readParent = static_cast<ms::ParentConstraint&>(*read);
    ASSERT_TRUE(readParent.parentRecords.isView());
    // Cleared while the stream still lives, so it is clear() that drops the view and not the end
    // of the buffer.
    read->clear();
    EXPECT_FALSE(readParent.parentRecords.isView());
    EXPECT_TRUE(read->equals(ms::ParentConstraint()));
  }
  parent->clear();
  EXPECT_EQ(serialized(*parent), serialized(ms::ParentConstraint()));
}

}  // namespace
