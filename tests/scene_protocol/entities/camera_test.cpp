/*
 * Checks how a camera record is written, read back, compared, stripped and blended. setupDataFlags
 * turns field values into bits of cameraFlags, and those bits decide which fields follow the flag
 * word. The tests that write therefore set fields first, call setupDataFlags, and only then adjust
 * flag words by hand. Expected bytes are built field by field, so a change in order or padding
 * shows up as a mismatch.
 */
#include "entities/camera.h"

#include "entity_bytes.h"

#include <gtest/gtest.h>

namespace {

using ms::Camera;
using ms::EntityType;
using zv::test::Bytes;
using zv::test::written;

// Header and transform part of a pooled entity after setupDataFlags.
Bytes pooledPrefix(EntityType type) { return Bytes().header(type, -1, -1, "").u32(0); }

TEST(Camera, PooledAfterSetupWritesFlagsTwoAndTheModeWord) {
  auto c = Camera::create();
  c->setupDataFlags();
  EXPECT_EQ(c->cameraFlags, 2u);
  // Bit 1 covers the mode, which is written even at its default 0, so the record ends with the
  // flag word 2 and one padded mode word.
  EXPECT_EQ(written(*c), pooledPrefix(EntityType::Camera).u32(2).u8pad(0).str());
}

TEST(Camera, SetupDataFlagsTable) {
  struct Case {
    const char* what;
    void (*set)(Camera&);
    std::uint32_t bit;
    bool expected;
  } cases[] = {
      {"scalar2 -1", [](Camera& c) { c.cameraScalar2 = -1; }, Camera::kHasScalar1 << 1, false},
      {"scalar2 0.5", [](Camera& c) { c.cameraScalar2 = 0.5f; }, Camera::kHasScalar1 << 1, true},
      {"pair1 (0,3)", [](Camera& c) { c.cameraPair1 = {0, 3}; }, Camera::kHasPair1, true},
      {"pair1 (0,0)", [](Camera& c) { c.cameraPair1 = {0, 0}; }, Camera::kHasPair1, false},
      {"matrix1 one element", [](Camera& c) { c.cameraMatrix1[7] = 1; }, Camera::kHasMatrix1, true},
      {"mask is the caller's", [](Camera& c) { c.cameraMask = 5; }, Camera::kHasMask, false},
  };
  for (const auto& c : cases) {
    auto camera = Camera::create();
    c.set(*camera);
    camera->setupDataFlags();
    // Looks at the case's own bit alone, because others, such as the mode bit, are set as well.
    EXPECT_EQ((camera->cameraFlags & c.bit) != 0, c.expected) << c.what;
  }
}

TEST(Camera, GoldenRecordWithEveryFieldRoundTrips) {
  auto c = Camera::create();
  c->path = "/Cam";
  c->cameraMode = 3;
  c->cameraScalar1 = 1;
  c->cameraScalar2 = 2;
  c->cameraScalar3 = 3;
  c->cameraScalar4 = 4;
  c->cameraPair1 = {5, 6};
  c->cameraPair2 = {7, 8};
  c->cameraMatrix1 = Camera::identityMatrix();
  c->cameraMatrix2[12] = 9;
  c->cameraMask = 5;
  c->setupDataFlags();
  // setupDataFlags leaves the mask bit to the caller, so it is added afterwards. Bits 1 to 10 are
  // then set, one for each of the ten camera fields given values above, which makes 0x7FE.
  c->cameraFlags |= Camera::kHasMask;
  ASSERT_EQ(c->cameraFlags, 0x7FEu);

  Bytes golden = Bytes().header(EntityType::Camera, -1, -1, "/Cam").u32(0).u32(0x7FE).u8pad(3);
  golden.f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(7).f32(8);
  golden.raw(c->cameraMatrix1.data(), 64).raw(c->cameraMatrix2.data(), 64).i32(5);
  EXPECT_EQ(written(*c), golden.str());
  zv::test::expectTruncationSafe<Camera>(golden.str());

  mu::MemoryStream in(golden.str());
  auto back = zv::test::readKind<Camera>(in);
  EXPECT_TRUE(Camera::equals(*back, *c));
  EXPECT_EQ(back->transformChecksum(), c->transformChecksum());
}

TEST(Camera, ModePaddingIsIgnoredOnRead) {
  // In little-endian order the last word is the bytes 04 FF FF FF: the mode is the first byte, and
  // the three padding bytes must not leak into it.
  const std::string bytes = pooledPrefix(EntityType::Camera).u32(2).u32(0xFFFFFF04u).str();
  mu::MemoryStream in(bytes);
  EXPECT_EQ(zv::test::readKind<Camera>(in)->cameraMode, 4);
}

TEST(Camera, UnchangedTransformStillWritesTheCameraFields) {
  auto c = Camera::create();
  c->cameraScalar1 = 2;
  c->setupDataFlags();
  // Set after setupDataFlags so that the transform part shrinks to its flag word. The camera part
  // has its own flags, 6 here: 2 for the mode and 4 for the first scalar.
  c->dataFlags = 0x1FF;
  EXPECT_EQ(written(*c),
            Bytes().header(EntityType::Camera, -1, -1, "").u32(0x1FF).u32(6).u8pad(0).f32(2).str());
}

TEST(Camera, EqualityToleratesLessThanTheEpsilon) {
  auto a = Camera::create();
  auto b = Camera::create();
  a->cameraScalar2 = 1;
  // The two values bracket the tolerance: a difference of 0.00005 still counts as equal, one of
  // 0.0002 does not.
  b->cameraScalar2 = 1.00005f;
  EXPECT_TRUE(Camera::equals(*a, *b));
  b->cameraScalar2 = 1.0002f;
  EXPECT_FALSE(Camera::equals(*a, *b));
}

TEST(Camera, StripFillAndDiffUseTheCameraBit) {
  auto base = Camera::create();
  base->cameraScalar3 = 10;
  base->cameraMatrix1[0] = 1;
  auto c = std::static_pointer_cast<Camera>(base->clone());
  ASSERT_TRUE(c->stripUnchanged(*base));
  EXPECT_TRUE(c->isUnchanged());

  // Stands in for the receiving side, which gets just the flag words of a stripped record. Scalar
  // and matrix values can then come from base alone.
  auto received = Camera::create();
  received->dataFlags = c->dataFlags;
  received->cameraFlags = c->cameraFlags;
  ASSERT_TRUE(received->fillUnchanged(*base));
  EXPECT_TRUE(Camera::equals(*received, *base));

  auto other = Camera::create();
  ASSERT_TRUE(c->diff(*base, *other));
  // The strip above left c marked unchanged, so diff has to clear that mark once it finds that
  // other lacks base's values.
  EXPECT_FALSE(c->isUnchanged());
  // A transform passed to a camera's diff is refused before anything is viewed as a camera.
  auto t = ms::Transform::create();
  EXPECT_FALSE(c->diff(*t, *t));
}

TEST(Camera, LerpBlendsScalarsAndPairsOnly) {
  auto a = Camera::create();
  auto b = Camera::create();
  a->cameraScalar1 = 0;
  b->cameraScalar1 = 4;
  b->cameraPair2 = {2, 2};
  b->cameraMode = 7;
  auto c = Camera::create();
  ASSERT_TRUE(c->lerp(*a, *b, 0.25f));
  // A quarter of the way from 0 to 4 is 1, and from 0 to 2 is 0.5. The mode isn't blended: it
  // stays 0 although b holds 7.
  EXPECT_FLOAT_EQ(c->cameraScalar1, 1);
  EXPECT_FLOAT_EQ(c->cameraPair2.x, 0.5f);
  EXPECT_EQ(c->cameraMode, 0);
}

TEST(Camera, ReleasedCameraComesBackCleared) {
  auto c = Camera::create();
  c->cameraFlags = 0x7FF;
  c->cameraMask = 3;
  c->cameraMatrix2[1] = 1;
  c->path = "/C";
  c.reset();
  auto again = Camera::create();
  // The pooled defaults are back without a call to setupDataFlags: the mode bit alone in the
  // flags, and -1 for the mask.
  EXPECT_EQ(again->cameraFlags, 2u);
  EXPECT_EQ(again->cameraMask, -1);
  EXPECT_EQ(again->cameraMatrix2[1], 0);
  EXPECT_TRUE(again->path.empty());
}

}  // namespace
