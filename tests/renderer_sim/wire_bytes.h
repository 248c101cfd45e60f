// Builds the bytes a plug-in would send, written out by hand in the tests (little-endian int32
// and float, wide strings as a unit count and UTF-16LE units), so the stand-in is tested against
// bytes that do not come from the code it decodes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zv::test {

class WireBytes {
 public:
  WireBytes& i32(int32_t value) { return raw(&value, 4); }
  WireBytes& f32(float value) { return raw(&value, 4); }
  WireBytes& wstr(const std::u16string& text) {
    i32(static_cast<int32_t>(text.size()));
    return raw(text.data(), text.size() * 2);
  }
  WireBytes& floats(const std::vector<float>& values) {
    for (float value : values) f32(value);
    return *this;
  }
  WireBytes& ints(const std::vector<int32_t>& values) {
    for (int32_t value : values) i32(value);
    return *this;
  }
  WireBytes& bytes(const std::vector<uint8_t>& values) { return raw(values.data(), values.size()); }
  WireBytes& raw(const void* data, size_t size) {
    const auto* start = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), start, start + size);
    return *this;
  }

  const std::vector<uint8_t>& data() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace zv::test
