// Names that Windows compares without regard to ASCII letter case: registry keys and values, INI
// sections and keys, file suffixes. Only 'A'-'Z' and 'a'-'z' are folded; every other byte (UTF-8
// sequences included) must be equal, whatever the C locale says.
#pragma once

#include <algorithm>
#include <string_view>

namespace zv::os {

inline bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace zv::os
