// `ms::PropertyInfo`: a typed, named value in a scene's property-info list. The system sends one,
// "DCC_CONFIG", whose value is the UTF-8 JSON text of the engine's property bag.
//
// Wire form, in this order (the field order differs):
//   type int32 | source_kind int32 | text_1 string | text_2 string | extra_1 8 bytes |
//   extra_2 8 bytes | value byte block | text_3 string | name string
// A value set from the 5-byte text "hello" is written 05 00 00 00 68 65 6C 6C 6F 00 00 00.
//
// Records come from their pool (`create`, `read`). On release a record is reset before it goes
// back to the free list, so a later `create` never hands out another scene's texts or a value
// that views a freed message buffer.
#pragma once

#include "memory/aligned_array.h"
#include "memory/object_pool.h"

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace ms {

struct PropertyInfo {
  static constexpr std::int32_t kStringType = 4;

  std::string text_2;
  std::string text_1;
  std::string text_3;
  std::string name;
  std::int32_t type = 0;
  std::int32_t source_kind = 0;
  std::array<std::uint8_t, 8> extra_1 = {};  // carried unchanged
  std::array<std::uint8_t, 8> extra_2 = {};  // carried unchanged
  mu::AlignedArray<std::uint8_t> value;

  static ObjectPool<PropertyInfo>& pool() { return ObjectPool<PropertyInfo>::instance(); }
  static std::shared_ptr<PropertyInfo> create() { return acquire<PropertyInfo>(); }
  // Takes a record from the pool and reads it; throws mu::ReadError on short input.
  static std::shared_ptr<PropertyInfo> read(std::istream& in);

  void write(std::ostream& out) const;
  // What the object-list writer (ms::writeList) calls.
  void serialize(std::ostream& out) const { write(out); }
  void deserialize(std::istream& in);

  // `type` 4 and `value` exactly the `length` bytes at `bytes` (copied, no terminating zero).
  void setString(const char* bytes, std::size_t length);

  // Every field back to its default; owned value storage is freed.
  void clear();

  // Smallest wire form: two int32, four empty strings, two 8-byte fields, an empty block.
  static constexpr std::uint64_t kMinWireBytes = 4 + 4 + 4 * 4 + 8 + 8 + 4;
};

}  // namespace ms
