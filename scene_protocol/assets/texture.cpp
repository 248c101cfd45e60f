/*
 * Carries four uninterpreted header words and a byte block through the common asset operations.
 * The words sit between the base header and the data on the wire, and no relation between them and
 * the data size is checked here.
 */
#include "assets/texture.h"

#include "memory/object_pool.h"
#include "wire/serialization.h"

namespace ms {

void Texture::serialize(std::ostream& out) const {
  Asset::serialize(out);
  for (std::int32_t word : params) write(out, word);
  writeByteArray(out, data);
}

void Texture::deserialize(std::istream& in) {
  Asset::deserialize(in);
  for (std::int32_t& word : params) read(in, word);
  readByteArray(in, data);
}

void Texture::clear() {
  Asset::clear();
  params.fill(0);
  releaseBytes(data);
}

std::uint64_t Texture::checksum() const {
  std::uint64_t sum = bytesHash(data);
  // Each word is added as unsigned, so -1 contributes 4294967295. Since this is a plain sum,
  // swapping two words leaves the checksum unchanged.
  for (std::int32_t word : params) sum += static_cast<std::uint32_t>(word);
  return sum;
}

std::shared_ptr<Asset> Texture::clone() const {
  auto copy = acquire<Texture>();
  copy->name = name;
  copy->id = id;
  copy->params = params;
  copyBytes(copy->data, data);
  return copy;
}

bool Texture::equals(const Asset& other) const {
  // A different asset type ends the comparison here, before the cast that depends on it.
  if (!Asset::equals(other)) return false;
  const auto& that = static_cast<const Texture&>(other);
  return params == that.params && sameBytes(data, that.data);
}

}  // namespace ms
