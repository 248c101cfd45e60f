/*
 * Carries one named byte block, adding the data after the base header and leaving its bytes
 * uninterpreted. Both sums depend on the data alone, so renaming a file asset changes neither.
 */
#include "assets/file_asset.h"

#include "memory/object_pool.h"

namespace ms {

void FileAsset::serialize(std::ostream& out) const {
  Asset::serialize(out);
  writeByteArray(out, data);
}

void FileAsset::deserialize(std::istream& in) {
  Asset::deserialize(in);
  readByteArray(in, data);
}

void FileAsset::clear() {
  Asset::clear();
  releaseBytes(data);
}

std::uint64_t FileAsset::hash() const { return tailHash(data); }
std::uint64_t FileAsset::checksum() const { return bytesHash(data); }

std::shared_ptr<Asset> FileAsset::clone() const {
  auto copy = acquire<FileAsset>();
  copy->name = name;
  copy->id = id;
  // The data may view a stream buffer, and this copy frees the clone from that buffer's lifetime.
  copyBytes(copy->data, data);
  return copy;
}

bool FileAsset::equals(const Asset& other) const {
  if (!Asset::equals(other)) return false;
  return sameBytes(data, static_cast<const FileAsset&>(other).data);
}

}  // namespace ms
