// `ms::Audio` (asset type 5): three header words and a block of bytes, carried unchanged.
//
//   asset header | params[0..2]: 3 x int32 | data: uint32 byte count, bytes, zero padding to 4
//
// hash: the last 8 data bytes as a little-endian uint64 (0 below 8 bytes). checksum, wrapping:
// each header word as uint32 + bufferHash(data). Words 0xFFFFFFFF, 0, 0: checksum 4294967295.
#pragma once

#include "assets/asset.h"

#include <array>
#include <cstdint>

namespace ms {

class Audio : public Asset {
 public:
  Audio() = default;

  AssetType getAssetType() const override { return AssetType::Audio; }
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  void clear() override;
  std::uint64_t hash() const override { return tailHash(data); }
  std::uint64_t checksum() const override;
  std::shared_ptr<Asset> clone() const override;
  bool equals(const Asset& other) const override;

  std::array<std::int32_t, 3> params{};
  ByteArray data;
};

}  // namespace ms
