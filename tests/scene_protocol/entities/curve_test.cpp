/*
 * Checks curves, whose geometry is a list of pooled spline records, each with three position
 * arrays and a mode. The tests build a small curve, write it, and read it back from a memory
 * stream, where the arrays borrow the stream's buffer until detachArrays gives them their own
 * storage. Curves and splines go back to their pools when released, so the clone and release tests
 * check that no contents are shared or left behind.
 */
#include "entities/curve.h"

#include "entity_bytes.h"
#include "simd/vector_ops.h"

#include <gtest/gtest.h>

namespace {

using ms::Curve;
using ms::CurveSpline;
using ms::EntityType;
using zv::test::Bytes;
using zv::test::written;

// One spline of 2, 0 and 1 positions.
std::shared_ptr<Curve> sample(std::uint8_t mode = 3) {
  // The middle array stays empty on purpose, so a record also covers a zero count with no data
  // after it, and the checksums an array that adds nothing.
  auto c = Curve::create();
  auto s = CurveSpline::create();
  s->positions1.push_back({1, 2, 3});
  s->positions1.push_back({4, 5, 6});
  s->positions3.push_back({7, 8, 9});
  s->splineMode = mode;
  c->splines.push_back(s);
  c->setupDataFlags();
  return c;
}

TEST(Curve, GoldenSplineListRoundTrips) {
  auto c = sample();
  // After the 16-byte header and the transform flags come the spline count, then for the one
  // spline three counts, each followed by 12 bytes per position, and the mode last. That makes 76
  // bytes in all.
  const std::string golden = Bytes()
                                 .header(EntityType::Curve, -1, -1, "")
                                 .u32(0)
                                 .u32(1)
                                 .u32(2).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6)
                                 .u32(0)
                                 .u32(1).f32(7).f32(8).f32(9)
                                 .u8pad(3)
                                 .str();
  EXPECT_EQ(written(*c), golden);
  zv::test::expectTruncationSafe<Curve>(golden);

  mu::MemoryStream in(golden);
  auto back = zv::test::readKind<Curve>(in);
  ASSERT_EQ(back->splines.size(), 1u);
  EXPECT_EQ(back->splines[0]->splineMode, 3);
  EXPECT_EQ(back->sampleChecksum(), c->sampleChecksum());
  EXPECT_EQ(back->geometryChecksum(), c->geometryChecksum());
}

TEST(Curve, ChecksumsSumModeAndArrays) {
  auto c = sample(3);
  // last 8 bytes of positions1 are (5, 6); positions2 is empty; positions3 holds 12 bytes.
  std::uint64_t p1, p3;
  // Copied with memcpy because the 8 bytes straddle two floats. The array takes 24 bytes, so the
  // last 8 start at 16; positions3 takes 12, so they start at 4.
  std::memcpy(&p1, reinterpret_cast<const char*>(c->splines[0]->positions1.cdata()) + 16, 8);
  std::memcpy(&p3, reinterpret_cast<const char*>(c->splines[0]->positions3.cdata()) + 4, 8);
  // The sum is over unsigned 64-bit values, so it wraps rather than overflows, and the mode adds
  // its plain value 3.
  EXPECT_EQ(c->sampleChecksum(), 3 + p1 + p3);
  EXPECT_EQ(c->geometryChecksum(),
            3 + mu::bufferHash(c->splines[0]->positions1.cdata(), 24) +
                mu::bufferHash(c->splines[0]->positions3.cdata(), 12));
}

TEST(Curve, HugeSplineOrPositionCountIsRefused) {
  const Bytes prefix = Bytes().header(EntityType::Curve, -1, -1, "").u32(0);
  // The list holds copies of the strings, so they outlive the temporary builders. The first input
  // has a huge spline count, the second one spline whose first array has a huge position count.
  for (const std::string& bytes :
       {Bytes(prefix).u32(0x7FFFFFFF).str(), Bytes(prefix).u32(1).u32(0x7FFFFFFF).str()}) {
    mu::MemoryStream memory(bytes);
    EXPECT_THROW(zv::test::readKind<Curve>(memory), mu::ReadError);
    zv::test::OneWayStream oneWay(bytes);
    EXPECT_THROW(zv::test::readKind<Curve>(oneWay), mu::ReadError);
  }
}

TEST(Curve, ReadingReplacesEverySplineWithAFreshOne) {
  auto c = sample();
  const std::string bytes = written(*c);
  auto target = Curve::create();
  auto old = CurveSpline::create();
  old->positions2.push_back({0, 0, 0});
  // Two entries against one in the record, so reading has to shrink the list as well as replace
  // its contents.
  target->splines = {old, old};
  mu::MemoryStream in(bytes.substr(4));  // past the type code
  target->deserialize(in);
  ASSERT_EQ(target->splines.size(), 1u);
  EXPECT_NE(target->splines[0], old);
  EXPECT_EQ(old->positions2.size(), 1u);  // still ours, untouched
}

// Clones get their own spline records, so releasing one curve never empties the other's.
TEST(Curve, CloneHasItsOwnSplines) {
  auto source = sample();
  auto detached = std::static_pointer_cast<Curve>(source->clone(true));
  auto shared = std::static_pointer_cast<Curve>(source->clone(false));
  ASSERT_EQ(detached->splines.size(), 1u);
  EXPECT_NE(detached->splines[0], source->splines[0]);
  EXPECT_TRUE(shared->splines[0]->positions1.isView());
  const std::uint64_t checksum = source->geometryChecksum();
  // Released before source, because its arrays are views of the source's. The curve built next may
  // be given the recycled objects, and it must not disturb the detached clone.
  shared.reset();
  source.reset();
  auto reused = sample(1);
  EXPECT_EQ(detached->geometryChecksum(), checksum);
}

TEST(Curve, DetachArraysEndsTheBorrowingOfAStreamBuffer) {
  // Declared outside the block so that it outlives the stream. The arrays must be detached inside,
  // while the borrowed buffer still exists.
  std::shared_ptr<Curve> back;
  {
    mu::MemoryStream in(written(*sample()));
    back = zv::test::readKind<Curve>(in);
    EXPECT_TRUE(back->splines[0]->positions1.isView());
    back->detachArrays();
  }
  EXPECT_FALSE(back->splines[0]->positions1.isView());
  EXPECT_EQ(back->splines[0]->positions1[1].z, 6);
}

TEST(Curve, ReleasedCurveComesBackCleared) {
  auto c = sample();
  c->path = "/C";
  c->position = {1, 1, 1};
  c.reset();
  auto again = Curve::create();
  EXPECT_TRUE(again->splines.empty());
  EXPECT_TRUE(again->path.empty());
  // 14 is the flag word of a fresh curve before setupDataFlags has run, so the released curve's
  // own flags are gone.
  EXPECT_EQ(again->dataFlags, 14u);
  EXPECT_FALSE(again->isUnchanged());
}

TEST(Curve, ReleasedSplineComesBackEmpty) {
  auto s = CurveSpline::create();
  s->positions1.push_back({1, 1, 1});
  s->positions3.push_back({1, 1, 1});
  s.reset();
  auto again = CurveSpline::create();
  EXPECT_TRUE(again->positions1.empty() && again->positions2.empty() && again->positions3.empty());
}

}  // namespace
