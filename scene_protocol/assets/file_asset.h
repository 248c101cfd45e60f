// `ms::FileAsset` (asset type 1): a named block of bytes.
//
//   asset header (asset.h) | data: uint32 byte count, the bytes, zero padding to 4
//
//   5 data bytes 'hello':  05 00 00 00 68 65 6C 6C 6F 00 00 00
//
// hash: the last 8 data bytes as a little-endian uint64 (0 below 8 bytes). checksum:
// mu::bufferHash of the data's whole 32-bit words. `data` read from a mu::MemoryStream is a view
// of the stream's buffer: valid only as long as that buffer.
#pragma once

#include "assets/asset.h"

namespace ms {

class FileAsset : public Asset {
 public:
  FileAsset() = default;

  AssetType getAssetType() const override { return AssetType::File; }
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  void clear() override;
  std::uint64_t hash() const override;
  std::uint64_t checksum() const override;
  std::shared_ptr<Asset> clone() const override;
  bool equals(const Asset& other) const override;

  ByteArray data;
};

}  // namespace ms
