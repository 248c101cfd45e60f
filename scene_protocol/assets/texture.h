// `ms::Texture` (asset type 3): four header words and a block of bytes, carried unchanged.
//
//   asset header | params[0..3]: 4 x int32 | data: uint32 byte count, bytes, zero padding to 4
//
// hash: the last 8 data bytes as a little-endian uint64 (0 below 8 bytes). checksum, wrapping:
// each header word as uint32 + bufferHash(data). Words 1, 2, 3, 4 and no data: checksum 10.
#pragma once

#include "assets/asset.h"

#include <array>
#include <cstdint>

namespace ms {

class Texture : public Asset {
 public:
  Texture() = default;

  AssetType getAssetType() const override { return AssetType::Texture; }
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  void clear() override;
  std::uint64_t hash() const override { return tailHash(data); }
  std::uint64_t checksum() const override;
  std::shared_ptr<Asset> clone() const override;
  bool equals(const Asset& other) const override;

  std::array<std::int32_t, 4> params{};
  ByteArray data;
};

}  // namespace ms
