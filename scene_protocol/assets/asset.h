// `ms::Asset`: the base of the scene data that are not entities (files, animation clips, textures,
// materials, audio). A scene keeps assets in its asset list, writes each one led by its int32
// type code and sums their `hash` into the scene hash.
//
// Every asset record starts with the same header:
//
//   int32 type code | name: uint32 length, bytes, zero padding to 4 | int32 id
//
//   e.g. a file asset named "ab" with id 7:  01 00 00 00  02 00 00 00 61 62 00 00  07 00 00 00
//
// `serialize` writes the header (type code first) and then the kind's own fields; `deserialize`
// reads everything after the type code, so the type-code factory (`create`) and `deserialize`
// together read what `serialize` wrote. Readers follow wire/serialization.h: bounded counts, a
// short or malformed input throws mu::ReadError.
//
// Objects come from the pool of their exact class (`ms::acquire<T>()`) and go back through
// `ms::releaser`, which calls `clear`. One thread uses an asset at a time.
#pragma once

#include "memory/aligned_array.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace ms {

// The int32 code every asset record starts with. No class answers 0 or a code above 5.
enum class AssetType : std::int32_t {
  Unknown = 0,
  File = 1,
  Animation = 2,
  Texture = 3,
  Material = 4,
  Audio = 5,
};

// The byte block of file, texture, audio and curve data, and of material payloads.
using ByteArray = mu::AlignedArray<char>;

class Asset {
 public:
  virtual ~Asset() = default;

  virtual AssetType getAssetType() const = 0;
  // The header (type code, name, id); kinds append their fields.
  virtual void serialize(std::ostream& out) const;
  // Everything `serialize` wrote after the type code.
  virtual void deserialize(std::istream& in);
  // Back to the defaults: name empty, id -1 (kinds reset their fields too).
  virtual void clear();
  // A quick 64-bit value that the scene hash sums; 0 here.
  virtual std::uint64_t hash() const;
  // A wrap-around content sum; name and id never enter it. 0 here.
  virtual std::uint64_t checksum() const;

  // A new pooled object of the same class with equal fields, owning all its storage (nothing of
  // it refers to this object or to a stream buffer).
  virtual std::shared_ptr<Asset> clone() const = 0;
  // Same class and equal fields (byte arrays compared by content).
  virtual bool equals(const Asset& other) const;

  // Reads one asset, type code first, into a new pooled object of the class the code names; an
  // unknown code throws mu::ReadError("Asset::create() failed"). Defined beside the other
  // type-code factories in scene/.
  static std::shared_ptr<Asset> create(std::istream& in);

  std::string name;
  std::int32_t id = -1;

 protected:
  Asset() = default;
  Asset(const Asset&) = default;
  Asset& operator=(const Asset&) = default;
};

inline bool operator==(const Asset& a, const Asset& b) { return a.equals(b); }

using AssetPtr = std::shared_ptr<Asset>;

// --- Byte blocks shared by the asset kinds ------------------------------------------------------

// uint32 byte count, the bytes, zero padding to a multiple of 4.
void writeByteArray(std::ostream& out, const ByteArray& bytes);
// Reads what `writeByteArray` wrote: a view of a mu::MemoryStream's buffer, else owned storage.
void readByteArray(std::istream& in, ByteArray& bytes);
// The last 8 bytes as a little-endian uint64; 0 when fewer than 8 bytes are held.
std::uint64_t tailHash(const ByteArray& bytes);
// mu::bufferHash over the whole 32-bit words of the bytes (1 to 3 trailing bytes do not count).
std::uint64_t bytesHash(const ByteArray& bytes);
// Same size and the same bytes.
bool sameBytes(const ByteArray& a, const ByteArray& b);
// `target` becomes owned storage holding a copy of `source`'s bytes.
void copyBytes(ByteArray& target, const ByteArray& source);
// Empties the array and gives owned storage back (a view only becomes empty).
void releaseBytes(ByteArray& bytes);

}  // namespace ms
