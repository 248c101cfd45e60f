// UTF-8 <-> the UTF-16 text of the Windows "W" functions (wchar_t is 16 bits on Windows).
#pragma once

#include <string>
#include <string_view>

#include "code_page.h"

namespace zv::os {

inline std::wstring wideText(std::string_view utf8) {
  const std::u16string units = multiByteToWide(utf8);
  return std::wstring(units.begin(), units.end());
}

inline std::string utf8Text(std::wstring_view wide) {
  return wideToMultiByte(std::u16string(wide.begin(), wide.end()));
}

}  // namespace zv::os
