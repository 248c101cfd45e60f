/*
 * Checks the assets that are mostly a block of bytes: files, textures and audio. They are written
 * as type code, name and id, then the header words of a texture or audio, then the data with its
 * length and padding to four bytes. The checksum adds up whole 32-bit words and the hash is the
 * last eight data bytes, so short or odd lengths are the cases to watch. Used objects must
 * serialize like new ones, whether cleared by hand or recycled through the pool.
 */
#include "wire_bytes.h"

#include <gtest/gtest.h>

namespace {

using zv::test::WireBytes;
using zv::test::serialized;
using zv::test::setBytes;

TEST(FileAsset, WritesHeaderThenPaddedDataAndHashesWholeWords) {
  auto asset = ms::acquire<ms::FileAsset>();
  asset->name = "ab";
  asset->id = 7;
  setBytes(asset->data, "hello");

  // The literals are split after the lengths because a hex escape takes in as many hex digits as
  // follow, and the "ab" of the name would be read as part of it. The 28 bytes are 4 for the type,
  // 8 for the name, 4 for the id and 12 for the data.
  const std::string golden("\x01\x00\x00\x00"           // type 1
                           "\x02\x00\x00\x00" "ab\0\0"  // name
                           "\x07\x00\x00\x00"           // id
                           "\x05\x00\x00\x00" "hello\0\0\0",
                           28);
  EXPECT_EQ(serialized(*asset), golden);
  EXPECT_EQ(asset->hash(), 0u);                      // fewer than 8 bytes
  EXPECT_EQ(asset->checksum(), 0x6C6C6568u);         // "hell"; the trailing 'o' does not count
}

TEST(FileAsset, HashIsTheLastEightBytes) {
  auto asset = ms::acquire<ms::FileAsset>();
  setBytes(asset->data, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  EXPECT_EQ(asset->hash(), 0x0807060504030201u);
  // With nine bytes the last eight start at offset 1. The 0xFF in front drops out, and the hash is
  // read from an unaligned place.
  setBytes(asset->data, std::string("\xFF\x01\x02\x03\x04\x05\x06\x07\x08", 9));
  EXPECT_EQ(asset->hash(), 0x0807060504030201u);
}

TEST(FileAsset, EmptyNameTakesOnlyItsLength) {
  auto asset = ms::acquire<ms::FileAsset>();
  // A length of zero is followed by no padding, and an asset without an id writes -1.
  EXPECT_EQ(serialized(*asset), WireBytes().i32(1).u32(0).i32(-1).u32(0).bytes());
}

TEST(FileAsset, ClearedAssetIsLikeANewOne) {
  // Taken from an object made directly, not from the pool, so earlier use cannot have left
  // anything in it.
  const std::string fresh = serialized(ms::FileAsset());
  auto asset = ms::acquire<ms::FileAsset>();
  asset->name = "file";
  asset->id = 3;
  setBytes(asset->data, "content");
  asset->clear();
  EXPECT_TRUE(asset->equals(ms::FileAsset()));
  EXPECT_EQ(asset->data.capacity(), 0u);  // storage given back
  EXPECT_EQ(serialized(*asset), fresh);
}

TEST(FileAsset, UnknownTypeCodeFailsTheRead) {
  // The asset codes run from 1 to 5, so 0 and 6 are the nearest on either side.
  for (std::int32_t code : {0, 6, -1}) {
    std::istringstream in(WireBytes().i32(code).u32(0).i32(1).bytes());
    try {
      zv::test::readAsset(in);
      ADD_FAILURE() << code << " was read";
    } catch (const mu::ReadError& error) {
      EXPECT_STREQ(error.what(), "Asset::create() failed");
      EXPECT_EQ(in.tellg(), 4) << "only the code is read";
    }
  }
}

TEST(TextureAudio, HeaderWordsEnterTheChecksumAsUnsigned) {
  auto texture = ms::acquire<ms::Texture>();
  texture->params = {1, 2, 3, 4};
  // Only the four header words count, 1 + 2 + 3 + 4. The id, which is -1 here, is left out.
  EXPECT_EQ(texture->checksum(), 10u);
  EXPECT_EQ(texture->hash(), 0u);
  EXPECT_EQ(serialized(*texture),
            WireBytes().i32(3).u32(0).i32(-1).i32(1).i32(2).i32(3).i32(4).u32(0).bytes());

  auto audio = ms::acquire<ms::Audio>();
  audio->params = {-1, 0, 0};
  // -1 enters as the 32-bit 0xFFFFFFFF. Extended with its sign to 64 bits it would give another
  // sum.
  EXPECT_EQ(audio->checksum(), 4294967295u);
  EXPECT_EQ(serialized(*audio), WireBytes().i32(5).u32(0).i32(-1).i32(-1).i32(0).i32(0).u32(0).bytes());
}

TEST(TextureAudio, SixDataBytesArePaddedAndOnlyTheFirstWordCounts) {
  auto texture = ms::acquire<ms::Texture>();
  setBytes(texture->data, std::string("\x01\x00\x00\x00\x09\x09", 6));
  // The two bytes 09 09 make no whole word and are left out, though they are written to the
  // stream.
  EXPECT_EQ(texture->checksum(), 1u);
  const std::string bytes = serialized(*texture);
  // The last 12 bytes are the length, which says 6 and not 8, the six data bytes and two zeros of
  // padding.
  EXPECT_EQ(bytes.substr(bytes.size() - 12),
            WireBytes().u32(6).raw("\x01\x00\x00\x00\x09\x09", 6).zeros(2).bytes());
}

TEST(TextureAudio, RecycledObjectsWriteAsNewOnes) {
  const std::string freshTexture = serialized(ms::Texture());
  const std::string freshAudio = serialized(ms::Audio());
  // These outlive their objects' owners and serve only to compare addresses later.
  ms::Texture* texturePointer = nullptr;
  ms::Audio* audioPointer = nullptr;
  {
    auto texture = ms::acquire<ms::Texture>();
    texture->name = "t";
    texture->params = {5, 6, 7, 8};
    setBytes(texture->data, "0123456789");
    texturePointer = texture.get();
    auto audio = ms::acquire<ms::Audio>();
    audio->id = 4;
    audio->params = {9, 9, 9};
    setBytes(audio->data, "abc");
    audioPointer = audio.get();
  }
  auto texture = ms::acquire<ms::Texture>();
  auto audio = ms::acquire<ms::Audio>();
  // If the pool gave out another object, the comparison below would prove nothing about the reset.
  ASSERT_EQ(texture.get(), texturePointer);
  ASSERT_EQ(audio.get(), audioPointer);
  EXPECT_EQ(serialized(*texture), freshTexture);
  EXPECT_EQ(serialized(*audio), freshAudio);
}

}  // namespace
