// The two assets made of header words and a block of bytes, both carried unchanged:
//
//   `ms::Texture` (asset type 3): asset header | params: 4 x int32 | data
//   `ms::Audio`   (asset type 5): asset header | params: 3 x int32 | data
//
// where data is a uint32 byte count, the bytes and zero padding to 4.
//
// hash: the last 8 data bytes as a little-endian uint64 (0 below 8 bytes). checksum, wrapping:
// each header word as uint32 + bufferHash(data). Texture words 1, 2, 3, 4 and no data: checksum
// 10; audio words 0xFFFFFFFF, 0, 0: checksum 4294967295.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "assets/asset.h"
#include "memory/object_pool.h"
#include "wire/serialization.h"

namespace ms {

template <AssetType Kind, std::size_t Words>
class WordDataAsset : public Asset {
 public:
  WordDataAsset() = default;

  AssetType getAssetType() const override { return Kind; }

  void serialize(std::ostream& out) const override {
    Asset::serialize(out);
    for (std::int32_t word : params) write(out, word);
    writeByteArray(out, data);
  }

  void deserialize(std::istream& in) override {
    Asset::deserialize(in);
    for (std::int32_t& word : params) read(in, word);
    readByteArray(in, data);
  }

  void clear() override {
    Asset::clear();
    params.fill(0);
    releaseBytes(data);
  }

  std::uint64_t hash() const override { return tailHash(data); }

  std::uint64_t checksum() const override {
    std::uint64_t sum = bytesHash(data);
    for (std::int32_t word : params) sum += static_cast<std::uint32_t>(word);
    return sum;
  }

  std::shared_ptr<Asset> clone() const override {
    auto copy = acquire<WordDataAsset>();
    copy->name = name;
    copy->id = id;
    copy->params = params;
    copyBytes(copy->data, data);
    return copy;
  }

  bool equals(const Asset& other) const override {
    if (!Asset::equals(other)) return false;
    const auto& that = static_cast<const WordDataAsset&>(other);
    return params == that.params && sameBytes(data, that.data);
  }

  std::array<std::int32_t, Words> params{};
  ByteArray data;
};

using Texture = WordDataAsset<AssetType::Texture, 4>;
using Audio = WordDataAsset<AssetType::Audio, 3>;

}  // namespace ms
