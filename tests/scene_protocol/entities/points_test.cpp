/*
 * Checks point sets: six parallel per-point arrays plus bounds, each written only when its bit in
 * pointsFlags is set. Bits 0 and 1 mark a set as unchanged, wholly or in its topology.
 * stripUnchanged drops arrays that match a base and fillUnchanged restores them from the
 * receiver's copy of that base. Bounds are not kept up to date by adding points, so updateBounds
 * comes before setupDataFlags. Arrays can be views of a stream or of another set, and detached
 * clones own theirs.
 */
#include "entities/points.h"

#include "entity_bytes.h"
#include "simd/vector_ops.h"

#include <gtest/gtest.h>

namespace {

using ms::EntityType;
using ms::Points;
using zv::test::Bytes;
using zv::test::written;

Bytes pooledPrefix() { return Bytes().header(EntityType::Points, -1, -1, "").u32(0); }

// Three points with every per-point array and ids 1, 2, 3.
std::shared_ptr<Points> sample() {
  // The points are (0,0,0), (1,2,3) and (2,4,6), so the bounds have centre (1,2,3) and full size
  // (2,4,6). Tests below rely on these numbers.
  auto p = Points::create();
  for (int i = 0; i < 3; ++i) {
    const float f = static_cast<float>(i);
    p->points.push_back({f, 2 * f, 3 * f});
    p->rotations.push_back({0, 0, 0, 1});
    p->scales.push_back({1, 1, 1});
    p->colors.push_back({f, f, f, 1});
    p->velocities.push_back({0, f, 0});
    p->ids.push_back(i + 1);
  }
  p->updateBounds();
  p->setupDataFlags();
  return p;
}

TEST(Points, ThreePointsWriteFlagsFourCountAndBytes) {
  auto p = Points::create();
  for (int i = 0; i < 3; ++i) p->points.push_back({1, 2, 3});
  p->setupDataFlags();
  // updateBounds wasn't called, so no bounds bit is set and the record ends after the 36 bytes of
  // points.
  Bytes golden = pooledPrefix().u32(4).u32(3);
  golden.raw(p->points.cdata(), 36);
  EXPECT_EQ(written(*p), golden.str());
}

TEST(Points, GoldenRecordWithEveryArrayRoundTrips) {
  auto p = sample();
  // Bits 2 to 8: one for each of the six arrays and one for the bounds.
  ASSERT_EQ(p->pointsFlags, 0x1FCu);
  Bytes golden = pooledPrefix().u32(0x1FC);
  golden.u32(3).raw(p->points.cdata(), 36);
  golden.u32(3).raw(p->rotations.cdata(), 48);
  golden.u32(3).raw(p->scales.cdata(), 36);
  golden.u32(3).raw(p->colors.cdata(), 48);
  golden.u32(3).raw(p->velocities.cdata(), 36);
  golden.u32(3).i32(1).i32(2).i32(3);
  golden.f32(1).f32(2).f32(3).f32(2).f32(4).f32(6);  // centre, size
  EXPECT_EQ(written(*p), golden.str());
  zv::test::expectTruncationSafe<Points>(golden.str());

  mu::MemoryStream in(golden.str());
  auto back = zv::test::readKind<Points>(in);
  EXPECT_TRUE(back->points.isView());  // borrowed from the message buffer
  EXPECT_EQ(back->geometryChecksum(), p->geometryChecksum());
  EXPECT_EQ(back->sampleChecksum(), p->sampleChecksum());
  EXPECT_EQ(back->vertexCount(), 3u);
}

TEST(Points, HugeArrayCountIsRefused) {
  const std::string bytes = pooledPrefix().u32(Points::kHasPoints).u32(0x7FFFFFFF).str();
  mu::MemoryStream memory(bytes);
  EXPECT_THROW(zv::test::readKind<Points>(memory), mu::ReadError);
  zv::test::OneWayStream oneWay(bytes);
  EXPECT_THROW(zv::test::readKind<Points>(oneWay), mu::ReadError);
}

TEST(Points, StripAgainstIdenticalBaseLeavesOnlyTheFlagWord) {
  auto base = sample();
  // Detached, so stripping works on arrays that p owns and base stays whole for the fill at the
  // end.
  auto p = std::static_pointer_cast<Points>(base->clone(true));
  ASSERT_TRUE(p->stripUnchanged(*base));
  EXPECT_EQ(p->pointsFlags & 3u, 3u);
  EXPECT_TRUE(p->points.empty() && p->rotations.empty() && p->scales.empty());
  EXPECT_TRUE(p->colors.empty() && p->velocities.empty() && p->ids.empty());
  p->setupDataFlags();
  const std::string bytes = written(*p);
  // The last 8 bytes are the two flag words, which shows that no count or array follows them.
  EXPECT_EQ(bytes.substr(bytes.size() - 8), Bytes().u32(p->dataFlags).u32(p->pointsFlags).str());
  EXPECT_EQ(p->sampleChecksum(), 0u);

  // The receiver fills everything back from its stored copy.
  mu::MemoryStream in(bytes);
  auto received = zv::test::readKind<Points>(in);
  ASSERT_TRUE(received->fillUnchanged(*base));
  EXPECT_EQ(received->geometryChecksum(), base->geometryChecksum());
}

TEST(Points, StripWithOneMovedPointKeepsOnlyThePoints) {
  auto base = sample();
  auto p = std::static_pointer_cast<Points>(base->clone(true));
  // One point moves and the whole array of three is kept, since arrays are stripped as a unit. The
  // topology still counts as unchanged, but the mark for the whole set has to be off.
  p->points[1].x += 0.001f;
  ASSERT_TRUE(p->stripUnchanged(*base));
  EXPECT_EQ(p->points.size(), 3u);
  EXPECT_TRUE(p->rotations.empty() && p->ids.empty() && p->velocities.empty());
  EXPECT_TRUE(p->isTopologyUnchanged());
  EXPECT_FALSE(p->pointsFlags & Points::kUnchanged);

  auto received = Points::create();
  received->pointsFlags = p->pointsFlags;
  // The receiver has the new points and nothing else. Filling must add the missing arrays from
  // base without replacing the points with base's older ones.
  received->points = p->points;
  ASSERT_TRUE(received->fillUnchanged(*base));
  EXPECT_EQ(received->ids.size(), 3u);
  EXPECT_EQ(received->points[1].x, p->points[1].x);
}

// The scene hash counts only what is written: arrays without their bit, or all of them once
// the points are marked unchanged, add nothing.
TEST(Points, SampleChecksumFollowsWhatIsWritten) {
  auto p = Points::create();
  p->ids.push_back(7);
  p->setupDataFlags();
  EXPECT_EQ(p->sampleChecksum(), 0u);  // 4 bytes are fewer than 8

  auto q = sample();
  const std::uint64_t full = q->sampleChecksum();
  EXPECT_NE(full, 0u);
  // Clears the bit but leaves the array in place, so the drop in the sum comes from the flag
  // alone.
  q->pointsFlags &= ~Points::kHasVelocities;
  // The velocities' last 8 bytes are y = 2.0f (0x40000000) and z = 0.
  EXPECT_EQ(full - q->sampleChecksum(), 0x40000000u);
  auto a = sample();
  auto b = sample();
  // Marks q unchanged while its arrays are still full, and the sum must be 0 all the same.
  ASSERT_TRUE(q->diff(*a, *b));
  EXPECT_EQ(q->sampleChecksum(), 0u);
}

TEST(Points, DiffSetsBothBits) {
  auto a = sample();
  auto b = sample();
  // Starts empty: the result depends on a and b, not on the arrays of the set that receives the
  // marks.
  auto p = Points::create();
  ASSERT_TRUE(p->diff(*a, *b));
  EXPECT_EQ(p->pointsFlags & 3u, 3u);
  // A single different id changes the topology too, so the second diff has to clear both bits left
  // by the first.
  b->ids.at(0) = 9;
  ASSERT_TRUE(p->diff(*a, *b));
  EXPECT_EQ(p->pointsFlags & 3u, 0u);
}

TEST(Points, LerpBlendsArraysAndRecomputesBounds) {
  auto a = sample();
  auto b = sample();
  for (auto& v : b->points) v.x += 2;
  auto p = Points::create();
  ASSERT_TRUE(p->lerp(*a, *b, 0.5f));
  // The last point goes from x = 2 to 4, so halfway is 3. The blended x values are 1, 2 and 3,
  // which puts the recomputed centre at 2.
  EXPECT_FLOAT_EQ(p->points[2].x, 3);
  EXPECT_EQ(p->rotations.size(), 3u);
  EXPECT_FLOAT_EQ(p->bounds.center.x, 2);
  EXPECT_EQ(p->ids.size(), 0u);  // ids keep their value
}

TEST(Points, LerpRefusesMismatchedSets) {
  // Each change breaks one condition for pairing points by index: four points against three, id 5
  // against 2, or one colour against three.
  struct Case {
    const char* what;
    void (*change)(Points&);
  } cases[] = {
      {"point count", [](Points& b) { b.points.push_back({0, 0, 0}); }},
      {"ids", [](Points& b) { b.ids.at(1) = 5; }},
      {"shorter colours", [](Points& b) { b.colors.resize(1); }},
  };
  for (const auto& c : cases) {
    auto a = sample();
    auto b = sample();
    c.change(*b);
    auto p = Points::create();
    EXPECT_FALSE(p->lerp(*a, *b, 0.5f)) << c.what;
  }
}

TEST(Points, UpdateBoundsWithoutPointsIsZero) {
  auto p = Points::create();
  // A stale centre, so the test fails if an empty set leaves the bounds as they were.
  p->bounds.center = {5, 5, 5};
  p->updateBounds();
  EXPECT_EQ(p->bounds.center.x, 0);
  EXPECT_EQ(p->bounds.size.z, 0);
}

// A clone borrows; a detached clone owns its arrays and survives the source going back to its
// pool and being reused (AddressSanitizer checks the reads).
TEST(Points, DetachedCloneOwnsItsArrays) {
  auto source = sample();
  auto shared = std::static_pointer_cast<Points>(source->clone(false));
  EXPECT_TRUE(shared->points.isView());
  // The borrowing clone has to go before source does, because its arrays point into the source's.
  shared.reset();
  auto detached = std::static_pointer_cast<Points>(source->clone(true));
  EXPECT_FALSE(detached->points.isView());
  const std::uint64_t checksum = source->geometryChecksum();
  source.reset();
  auto reused = sample();
  // The new set may get the storage that source gave back. Overwriting a point there would change
  // the clone's checksum if the clone still shared it.
  reused->points.at(0) = {9, 9, 9};
  EXPECT_EQ(detached->geometryChecksum(), checksum);
}

TEST(Points, ReleasedPointsComeBackCleared) {
  auto p = sample();
  p->path = "/P";
  p->id = 3;
  p.reset();
  auto again = Points::create();
  EXPECT_TRUE(again->path.empty());
  EXPECT_EQ(again->id, -1);
  EXPECT_TRUE(again->points.empty() && again->ids.empty());
  // Flags and bounds are cleared along with the arrays; a leftover bit would otherwise announce
  // data that the recycled set no longer has.
  EXPECT_EQ(again->pointsFlags, 0u);
  EXPECT_EQ(again->bounds.size.x, 0);
}

}  // namespace
