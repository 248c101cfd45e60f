/*
 * Carries three uninterpreted header words and a byte block through the common asset operations.
 * Writing and reading both go base header, words, then data, and that order has to stay the same
 * on both sides.
 */
#include "assets/audio.h"

#include "memory/object_pool.h"
#include "wire/serialization.h"

namespace ms {

void Audio::serialize(std::ostream& out) const {
  Asset::serialize(out);
  for (std::int32_t word : params) write(out, word);
  writeByteArray(out, data);
}

void Audio::deserialize(std::istream& in) {
  Asset::deserialize(in);
  for (std::int32_t& word : params) read(in, word);
  readByteArray(in, data);
}

void Audio::clear() {
  Asset::clear();
  params.fill(0);
  releaseBytes(data);
}

std::uint64_t Audio::checksum() const {
  std::uint64_t sum = bytesHash(data);
  // The uint32 cast prevents sign extension: a word of -2 adds 4294967294, not a value near 2^64.
  for (std::int32_t word : params) sum += static_cast<std::uint32_t>(word);
  return sum;
}

std::shared_ptr<Asset> Audio::clone() const {
  auto copy = acquire<Audio>();
  copy->name = name;
  copy->id = id;
  copy->params = params;
  // Unlike the words, the data may be a view, so it is copied into storage the clone owns.
  copyBytes(copy->data, data);
  return copy;
}

bool Audio::equals(const Asset& other) const {
  if (!Asset::equals(other)) return false;
  const auto& that = static_cast<const Audio&>(other);
  return params == that.params && sameBytes(data, that.data);
}

}  // namespace ms
