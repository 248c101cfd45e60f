/*
 * Supplies the header handling, default sums and byte-block helpers on which the asset kinds
 * build. A kind calls the base serialize, deserialize, clear and equals before dealing with its
 * own fields, which keeps the header first on the wire. The byte helpers hide whether an array
 * owns its storage or views a stream buffer.
 */
#include "assets/asset.h"

#include "simd/vector_ops.h"
#include "wire/serialization.h"

#include <cstring>

namespace ms {

void Asset::serialize(std::ostream& out) const {
  // The virtual call yields the derived kind's code. `deserialize` does not read it back, so the
  // caller must have consumed those 4 bytes already.
  write(out, static_cast<std::int32_t>(getAssetType()));
  writeString(out, name);
  write(out, id);
}

void Asset::deserialize(std::istream& in) {
  readString(in, name);
  read(in, id);
}

void Asset::clear() {
  name.clear();
  id = -1;
}

std::uint64_t Asset::hash() const { return 0; }
std::uint64_t Asset::checksum() const { return 0; }

bool Asset::equals(const Asset& other) const {
  return getAssetType() == other.getAssetType() && name == other.name && id == other.id;
}

void writeByteArray(std::ostream& out, const ByteArray& bytes) { writeBytes(out, bytes); }

void readByteArray(std::istream& in, ByteArray& bytes) { readBytes(in, bytes); }

std::uint64_t tailHash(const ByteArray& bytes) {
  if (bytes.size() < 8) return 0;
  std::uint64_t tail;
  // memcpy is used because the last 8 bytes may start at an unaligned address: with 13 bytes held,
  // the tail starts at offset 5.
  std::memcpy(&tail, bytes.cdata() + bytes.size() - 8, sizeof tail);
  return tail;
}

std::uint64_t bytesHash(const ByteArray& bytes) {
  if (bytes.size() < 4) return 0;
  return mu::bufferHash(bytes.cdata(), bytes.size());
}

bool sameBytes(const ByteArray& a, const ByteArray& b) {
  if (a.size() != b.size()) return false;
  // Empty arrays match without their pointers being looked at, and two views of the same storage
  // match without a byte scan.
  return a.size() == 0 || a.cdata() == b.cdata() || std::memcmp(a.cdata(), b.cdata(), a.size()) == 0;
}

void copyBytes(ByteArray& target, const ByteArray& source) {
  // Copying an array onto itself must still end in owned storage, so a view is converted in place.
  if (&target == &source) {
    target.makeOwned();
    return;
  }
  target.assign(source.cdata(), source.size());
}

void releaseBytes(ByteArray& bytes) {
  bytes = ByteArray();  // frees owned storage; a view is only forgotten
}

}  // namespace ms
