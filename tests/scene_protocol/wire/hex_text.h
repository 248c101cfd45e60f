// The hexadecimal text that the golden byte tests compare, and its bytes back.
#pragma once

#include <cstdio>
#include <string>

namespace zv::test {

// "7E 00 00 00 ..."
inline std::string hex(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, "%02X ", c);
    text += two;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

// The bytes of hexadecimal text; spaces are ignored.
inline std::string unhex(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return bytes;
}

}  // namespace zv::test
