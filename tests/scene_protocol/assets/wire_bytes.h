// Test helpers for the asset and constraint records: golden bytes written field by field, the
// bytes an object serialises to, and the type-code factories that read them back.
#pragma once

#include "assets/animation_clip.h"
#include "assets/file_asset.h"
#include "assets/material.h"
#include "assets/word_data_asset.h"
#include "constraints/basic_constraints.h"
#include "constraints/parent_constraint.h"
#include "memory/object_pool.h"
#include "wire/read_error.h"
#include "wire/serialization.h"

#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace zv::test {

// Little-endian bytes appended one wire field at a time.
class WireBytes {
 public:
  WireBytes& i32(std::int32_t v) { return raw(&v, 4); }
  WireBytes& u32(std::uint32_t v) { return raw(&v, 4); }
  WireBytes& f32(float v) { return raw(&v, 4); }
  WireBytes& u8(std::uint8_t v) { return raw(&v, 1); }
  WireBytes& zeros(std::size_t n) {
    bytes_.append(n, '\0');
    return *this;
  }
  // uint32 length, the bytes, zero padding to a multiple of 4.
  WireBytes& str(std::string_view text) {
    u32(static_cast<std::uint32_t>(text.size()));
    bytes_.append(text);
    return zeros((4 - text.size() % 4) % 4);
  }
  WireBytes& raw(const void* p, std::size_t n) {
    bytes_.append(static_cast<const char*>(p), n);
    return *this;
  }
  WireBytes& raw(std::string_view bytes) { return raw(bytes.data(), bytes.size()); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

template <class T>
std::string serialized(const T& object) {
  std::ostringstream out;
  object.serialize(out);
  return out.str();
}

inline void setBytes(ms::ByteArray& array, std::string_view bytes) {
  array.assign(bytes.data(), bytes.size());
}

inline std::string bytesOf(const ms::ByteArray& array) {
  return std::string(array.cdata(), array.size());
}

// The type-code factories the scene reads its lists with (scene/type_factories.cpp).
inline std::shared_ptr<ms::Asset> readAsset(std::istream& in) { return ms::Asset::create(in); }
inline std::shared_ptr<ms::Constraint> readConstraint(std::istream& in) {
  return ms::Constraint::create(in);
}

}  // namespace zv::test
