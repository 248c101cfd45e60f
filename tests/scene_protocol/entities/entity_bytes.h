// Test helpers for the entity kinds: golden bytes built field by field, a writer into a string,
// and readers over the two stream kinds that matter (a MemoryStream that arrays borrow from, and
// a one-way stream that cannot tell how much input is left).
#pragma once

#include "../wire/one_way_stream.h"
#include "entities/entity.h"
#include "wire/memory_stream.h"
#include "wire/read_error.h"
#include "wire/serialization.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

namespace zv::test {

// Little-endian golden bytes, appended field by field as the wire tables list them.
class Bytes {
 public:
  Bytes& i32(std::int32_t v) { return raw(&v, 4); }
  Bytes& u32(std::uint32_t v) { return raw(&v, 4); }
  Bytes& f32(float v) { return raw(&v, 4); }
  Bytes& inf(int n = 1) {
    for (int i = 0; i < n; ++i) f32(std::numeric_limits<float>::infinity());
    return *this;
  }
  Bytes& floats(std::initializer_list<float> values) {
    for (float v : values) f32(v);
    return *this;
  }
  Bytes& identity() { return floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); }
  Bytes& u8pad(std::uint8_t v) { return u32(v); }
  Bytes& str(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    bytes_ += s;
    bytes_.append((4 - s.size() % 4) % 4, '\0');
    return *this;
  }
  Bytes& raw(const void* p, std::size_t n) {
    bytes_.append(static_cast<const char*>(p), n);
    return *this;
  }
  // The entity header: type code, id, secondaryId, path.
  Bytes& header(ms::EntityType type, std::int32_t id, std::int32_t secondaryId,
                const std::string& path) {
    return i32(static_cast<std::int32_t>(type)).i32(id).i32(secondaryId).str(path);
  }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

template <class T>
std::string written(const T& object) {
  std::ostringstream out;
  object.serialize(out);
  return out.str();
}

// Reads a record of Kind the way the scene's factory does: the type code first, then
// `deserialize` on a pooled object.
template <class Kind>
std::shared_ptr<Kind> readKind(std::istream& in) {
  std::int32_t code = -1;
  ms::read(in, code);
  auto object = Kind::create();
  EXPECT_EQ(code, static_cast<std::int32_t>(object->getType()));
  object->deserialize(in);
  return object;
}

// Every proper prefix of `bytes` fails with mu::ReadError on both stream kinds, and the whole
// reads back (from a MemoryStream) to the same bytes with nothing left over.
template <class Kind>
void expectTruncationSafe(const std::string& bytes) {
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    mu::MemoryStream memory(bytes.substr(0, n));
    EXPECT_THROW(readKind<Kind>(memory), mu::ReadError) << "memory prefix " << n;
    OneWayStream oneWay(bytes.substr(0, n));
    EXPECT_THROW(readKind<Kind>(oneWay), mu::ReadError) << "one-way prefix " << n;
  }
  mu::MemoryStream memory(bytes);
  auto back = readKind<Kind>(memory);
  EXPECT_EQ(memory.remaining(), 0u);
  EXPECT_EQ(written(*back), bytes);
}

}  // namespace zv::test
