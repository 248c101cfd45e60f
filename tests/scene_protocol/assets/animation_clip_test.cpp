/*
 * Checks how animation clips and their curves are written, read back, summed and recycled. A clip
 * holds animations and an animation holds curves, all by shared pointer; the tests build this tree
 * from pooled objects and compare its bytes with ones written out by hand. A curve's data is raw
 * bytes, which its data type divides into keys. Data read from a memory stream is borrowed from
 * the stream's buffer until it is written to. Clearing a clip sends its animations and curves back
 * to their pools, where the next acquire finds them.
 */
#include "wire_bytes.h"

#include "wire/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using zv::test::WireBytes;
using zv::test::bytesOf;
using zv::test::serialized;
using zv::test::setBytes;

// The type is passed as the plain int32 that goes on the wire; the tests use 4 for three floats
// and 6 for a quaternion.
std::shared_ptr<ms::AnimationCurve> curve(std::string name, std::int32_t type, std::string data,
                                          std::uint32_t flags = 0) {
  auto c = ms::acquire<ms::AnimationCurve>();
  c->name = std::move(name);
  c->dataType = type;
  c->dataFlags = flags;
  setBytes(c->data, data);
  return c;
}

TEST(AnimationCurve, KeyCountFollowsTheDataType) {
  struct Case {
    ms::AnimationCurve::DataType type;
    std::uint64_t keys;
  };
  // A key is four bytes followed by its value, and bytes that make no whole key are not counted.
  // With 40 bytes, Int and Float keys of 8 give 5, Float2 keys of 12 give 3 with 4 bytes over,
  // Float3 keys of 16 give 2 with 8 over, and the four-float types with keys of 20 give 2.
  const Case cases[] = {{ms::AnimationCurve::DataType::None, 0},   {ms::AnimationCurve::DataType::Int, 5},
                        {ms::AnimationCurve::DataType::Float, 5},  {ms::AnimationCurve::DataType::Float2, 3},
                        {ms::AnimationCurve::DataType::Float3, 2}, {ms::AnimationCurve::DataType::Float4, 2},
                        {ms::AnimationCurve::DataType::Quaternion, 2}};
  for (const Case& c : cases) {
    auto k = curve("c", static_cast<std::int32_t>(c.type), std::string(40, '\x01'));
    EXPECT_EQ(k->keyCount(), c.keys) << static_cast<int>(c.type);
    // None has no key size to divide by, so there is no key to point to even though the curve
    // holds data.
    if (c.keys == 0) {
      EXPECT_EQ(k->keyAt(0), nullptr);
    }
  }
}

TEST(AnimationCurve, Float3HashIsTheLastEightOfTheData) {
  std::string data(40, '\0');
  for (int i = 0; i < 40; ++i) data[i] = static_cast<char>(i);
  auto c = curve("Transform.position", 4, data);
  EXPECT_EQ(c->keyCount(), 2u);
  std::uint64_t last8;
  // Two keys of 16 bytes end at byte 32, so the hashed bytes 32 to 39 lie behind the last whole
  // key: the hash goes by the end of the data, not by keys.
  std::memcpy(&last8, data.data() + 32, 8);
  EXPECT_EQ(c->hash(), last8);
}

TEST(AnimationCurve, KeyAtOnBorrowedDataWritesACopy) {
  auto clip = ms::acquire<ms::AnimationClip>();
  auto animation = ms::acquire<ms::Animation>();
  animation->curves.push_back(curve("Transform.scale", 4, WireBytes().f32(0).f32(1).f32(2).f32(3).bytes()));
  clip->animations.push_back(animation);
  const std::string bytes = serialized(*clip);

  mu::MemoryStream in(bytes);
  const auto read = zv::test::readAsset(in);
  auto& readCurve = *static_cast<ms::AnimationClip&>(*read).animations[0]->curves[0];
  ASSERT_TRUE(readCurve.data.isView());
  float x = 7.0f;
  // keyAt must first turn the borrowed data into a copy of its own, since the pointer it returns
  // may be written through. Offset 4 skips the key's leading float, so x changes from 1 to 7.
  std::memcpy(readCurve.keyAt(0) + 4, &x, 4);
  EXPECT_FALSE(readCurve.data.isView());
  EXPECT_EQ(std::string(in.buffer().get(), in.bufferSize()), bytes);  // the stream is untouched
  EXPECT_EQ(bytesOf(readCurve.data), WireBytes().f32(0).f32(7).f32(2).f32(3).bytes());
}

TEST(AnimationClip, GoldenBytesOfAQuaternionCurve) {
  auto clip = ms::acquire<ms::AnimationClip>();
  clip->name = "clip";
  clip->id = 3;
  clip->frameRate = 30.0f;  // the reset keeps the rate: a reused clip may carry an earlier test's
  auto animation = ms::acquire<ms::Animation>();
  animation->entityType = 1;
  animation->path = "/A";
  const std::string keys(40, '\x11');
  animation->curves.push_back(curve("Transform.rotation", 6, keys, 2));
  clip->animations.push_back(animation);

  // Names and data are padded to four bytes after their length, and the length does not include
  // the padding: 18 letters get two zeros, 40 data bytes get none.
  EXPECT_EQ(serialized(*clip), WireBytes()
                                   .i32(2).str("clip").i32(3)
                                   .f32(30.0f).u32(1)
                                   .i32(1).str("/A").u32(1)
                                   .u32(18).raw("Transform.rotation").zeros(2)
                                   .u32(40).raw(keys)
                                   .i32(6).u32(2)
                                   .bytes());
}

TEST(AnimationClip, HashAndChecksumSumEveryCurve) {
  auto clip = ms::acquire<ms::AnimationClip>();
  auto animation = ms::acquire<ms::Animation>();
  // "abcd" is one name word; 3 data bytes give no word and no tail.
  animation->curves.push_back(curve("abcd", 2, "xyz", 5));
  // The length 12 is given because the literal contains zeros. The data is three words: 1, 0 and
  // 2.
  animation->curves.push_back(curve("", 1, std::string("\x01\0\0\0\0\0\0\0\x02\0\0\0", 12), 0));
  clip->animations.push_back(animation);
  clip->name = "ignored";
  clip->frameRate = 24.0f;

  const std::uint64_t nameWord = 0x64636261;
  // From the first curve come the name word, type 2 and flags 5; from the second, whose name is
  // empty, the data words 1 + 0 + 2 and type 1. The clip's own name and frame rate add nothing.
  EXPECT_EQ(clip->checksum(), nameWord + 2 + 5 + (1 + 2) + 1);
  // The first curve has fewer than eight data bytes and gives 0. The last eight of the second are
  // four zeros, then 02 00 00 00, so the 2 lands in the upper half.
  EXPECT_EQ(clip->hash(), 0x0000000200000000u);

  const std::string bytes = serialized(*animation->curves[0]);
  EXPECT_EQ(bytes, WireBytes().str("abcd").u32(3).raw("xyz").zeros(1).i32(2).u32(5).bytes());
}

TEST(AnimationClip, DataTypeOutsideTheTableFailsTheRead) {
  // The values right below and right above the known types 0 to 6, and one far outside.
  for (std::int32_t type : {-1, 7, 1000}) {
    const std::string bytes =
        WireBytes().i32(2).str("").i32(-1).f32(30).u32(1).i32(1).str("/A").u32(1)
            .str("c").u32(0).i32(type).u32(0).bytes();
    std::istringstream in(bytes);
    EXPECT_THROW(zv::test::readAsset(in), mu::ReadError) << type;
  }
}

TEST(AnimationClip, ClearReleasesAnimationsAndCurvesToTheirPools) {
  auto clip = ms::acquire<ms::AnimationClip>();
  auto animation = ms::acquire<ms::Animation>();
  animation->entityType = 4;
  animation->path = "/M";
  animation->curves.push_back(curve("c", 4, std::string(16, 'a'), 1));
  ms::Animation* animationPointer = animation.get();
  ms::AnimationCurve* curvePointer = animation->curves[0].get();
  // Moved, not copied: a pointer kept here would be a second owner, and clear() could not send the
  // animation back to its pool.
  clip->animations.push_back(std::move(animation));
  clip->name = "c";
  clip->frameRate = 60.0f;

  clip->clear();
  EXPECT_TRUE(clip->animations.empty());
  EXPECT_EQ(clip->name, "");
  EXPECT_EQ(clip->id, -1);
  EXPECT_EQ(clip->frameRate, 60.0f);  // kept: every read overwrites it

  auto reusedCurve = ms::acquire<ms::AnimationCurve>();
  auto reusedAnimation = ms::acquire<ms::Animation>();
  // Asserted, because the two comparisons below say something about the reset only if these are
  // the very objects used before.
  ASSERT_EQ(reusedCurve.get(), curvePointer);
  ASSERT_EQ(reusedAnimation.get(), animationPointer);
  EXPECT_TRUE(reusedCurve->equals(ms::AnimationCurve()));
  EXPECT_TRUE(reusedAnimation->equals(ms::Animation()));
}

}  // namespace
