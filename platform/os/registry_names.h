// Registry names compare as Windows compares them: without regard to ASCII letter case.
#pragma once

#include <algorithm>
#include <string_view>

namespace zv::os {

inline bool sameRegistryName(std::string_view a, std::string_view b) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace zv::os
