// How the stand-in itself reads and makes host strings: through their UTF-8 form, as any SDK
// caller would. Plug-in code keeps using the host's own calls on `String`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host_string.h"

namespace cinema {

inline std::string utf8Of(const String& text) {
  std::string bytes(static_cast<size_t>(text.GetCStringLen()) + 1, '\0');
  bytes.resize(static_cast<size_t>(text.GetCString(bytes.data(), static_cast<int32_t>(bytes.size()))));
  return bytes;
}

inline String stringOf(std::string_view utf8) { return String(std::string(utf8)); }

// The characters (code points) of UTF-8 text: every byte that is no continuation byte starts one.
inline int32_t codePointCount(std::string_view utf8) {
  int32_t count = 0;
  for (const char byte : utf8) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

}  // namespace cinema
