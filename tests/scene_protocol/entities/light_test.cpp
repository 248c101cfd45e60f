/*
 * Checks light records, whose optional fields are chosen by the bits of lightFlags. A pooled light
 * starts with flags for its defaults, and setupDataFlags then recomputes them from the field
 * values, so a field still at its default is dropped. Tests set fields before that call and add
 * the mask bit after it.
 */
#include "entities/light.h"

#include "entity_bytes.h"

#include <gtest/gtest.h>

namespace {

using ms::EntityType;
using ms::Light;
using zv::test::Bytes;
using zv::test::written;

Bytes pooledPrefix() { return Bytes().header(EntityType::Light, -1, -1, "").u32(0); }

TEST(Light, PooledWritesItsDefaultsUntilSetupClearsThem) {
  auto l = Light::create();
  l->dataFlags = 0;  // only the light part is of interest here
  // 62 is bits 1 to 5: two codes at -1, four floats and two scalars at infinity. The third scalar
  // has bit 6, which is not set at first.
  EXPECT_EQ(written(*l), pooledPrefix().u32(62).i32(-1).i32(-1).inf(4).inf(2).str());
  l->setupDataFlags();
  EXPECT_EQ(written(*l), pooledPrefix().u32(0).str());
}

TEST(Light, ThirdScalarAloneSetsBitSix) {
  auto l = Light::create();
  l->lightScalar3 = 2;
  l->setupDataFlags();
  EXPECT_EQ(written(*l), pooledPrefix().u32(64).f32(2).str());
}

TEST(Light, GoldenRecordWithEveryFieldRoundTrips) {
  auto l = Light::create();
  l->lightCode1 = 1;
  l->lightCode2 = 2;
  l->lightFloat4 = {3, 4, 5, 6};
  l->lightScalar1 = 7;
  l->lightScalar2 = 8;
  l->lightScalar3 = 9;
  l->lightMask = 10;
  l->setupDataFlags();
  // The mask bit is added after setup, which gives 0xFE: bits 1 to 7, one for each field, in a
  // record of 64 bytes.
  l->lightFlags |= Light::kHasMask;
  const std::string golden = pooledPrefix()
                                 .u32(0xFE).i32(1).i32(2)
                                 .f32(3).f32(4).f32(5).f32(6)
                                 .f32(7).f32(8).f32(9).i32(10)
                                 .str();
  EXPECT_EQ(written(*l), golden);
  zv::test::expectTruncationSafe<Light>(golden);
  mu::MemoryStream in(golden);
  auto back = zv::test::readKind<Light>(in);
  EXPECT_TRUE(Light::equals(*back, *l));
  EXPECT_EQ(back->transformChecksum(), l->transformChecksum());
}

TEST(Light, ChecksumWidensTheCodesAsSignedValues) {
  auto l = Light::create();
  const std::uint64_t withUnsetCodes = l->transformChecksum();
  l->lightCode1 = 0;  // from -1 to 0 adds exactly one
  // Sign extension makes -1 all ones in 64 bits, so going to 0 adds one modulo 2^64. Widened as
  // unsigned, the difference would not be 1.
  EXPECT_EQ(l->transformChecksum() - withUnsetCodes, 1u);
}

TEST(Light, StripFillDiffAndLerp) {
  auto base = Light::create();
  base->lightScalar2 = 4;
  base->lightCode1 = 3;
  auto l = std::static_pointer_cast<Light>(base->clone());
  ASSERT_TRUE(l->stripUnchanged(*base));
  EXPECT_TRUE(l->isUnchanged());
  auto received = Light::create();
  received->dataFlags = l->dataFlags;
  received->lightFlags = l->lightFlags;
  ASSERT_TRUE(received->fillUnchanged(*base));
  EXPECT_TRUE(Light::equals(*received, *base));

  auto other = Light::create();
  // Only this scalar differs from base, by 0.0002, which is enough for diff to clear the marks
  // that stripping left on l.
  other->lightScalar2 = 4.0002f;
  other->lightCode1 = 3;
  ASSERT_TRUE(l->diff(*base, *other));
  EXPECT_FALSE(l->isUnchanged());

  ASSERT_TRUE(l->lerp(*base, *other, 0.5f));
  EXPECT_FLOAT_EQ(l->lightScalar2, 4.0001f);
  EXPECT_EQ(l->lightCode1, 3);
}

}  // namespace
