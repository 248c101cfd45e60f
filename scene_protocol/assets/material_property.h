// `ms::MaterialProperty`: a named, typed value: the property list of `ms::Material` and of
// `ms::Transform`, with one record layout on the wire:
//
//   name: string | int32 type | uint32 payload byte count | payload bytes, zero padding to 4
//
//   setString("No Material", 12) named "KeyForFurniture": the name (15 bytes + 1 zero), 06 00 00 00,
//   0C 00 00 00, "No Material\0" (12 bytes, no padding)
//
// Copying a record shares the source's payload bytes (mu::AlignedArray copies are views): the
// copy is valid only while the source's payload lives. `makeOwned` gives the copy its own bytes;
// holders that outlive the source (clones, detached objects) call it.
#pragma once

#include "assets/asset.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace ms {

class MaterialProperty {
 public:
  // Codes the connector writes; a reader keeps any other code and payload as read.
  enum class Type : std::int32_t {
    Unknown = 0,
    Int = 1,     // 4 bytes: int32
    Float = 2,   // 4 bytes: IEEE single
    Vector = 3,  // 16 bytes: x, y, z, w (the setter stores w = 0)
    String = 6,  // the text's bytes and one zero byte
  };

  // Smallest record on the wire: empty name, type, zero byte count.
  static constexpr std::uint64_t kMinWireBytes = 12;

  // Each setter sets `type`, resizes `payload` to the exact size (old contents dropped, a view
  // replaced by owned storage) and writes the value. `name` is left alone.
  void setInt(std::int32_t value);
  void setFloat(float value);
  void setVector(float x, float y, float z);
  // `count` bytes at `bytes`; callers pass UTF-8 text with its terminating zero counted.
  void setString(const char* bytes, std::uint64_t count);

  void serialize(std::ostream& out) const;
  void deserialize(std::istream& in);

  // Same name, same type and the same payload bytes.
  bool equals(const MaterialProperty& other) const;
  bool operator==(const MaterialProperty& other) const { return equals(other); }

  // The payload owns its bytes from here on (a copy of a view's bytes).
  void makeOwned() { payload.makeOwned(); }

  std::string name;
  std::int32_t type = 0;
  ByteArray payload;
};

// A uint32 count, then each record.
void writeMaterialProperties(std::ostream& out, const std::vector<MaterialProperty>& properties);
// Reads a count (bounded by the input), resizes the list to it and reads each record in place.
void readMaterialProperties(std::istream& in, std::vector<MaterialProperty>& properties);

}  // namespace ms
