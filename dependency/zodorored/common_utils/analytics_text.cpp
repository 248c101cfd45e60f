#include "analytics_text.h"

#include <stdexcept>

#include "os/code_page.h"

namespace Zv {

std::u16string widenUtf8(std::string_view text) {
  // The system codec never fails: it turns every ill-formed sequence into U+FFFD. Well-formed
  // UTF-8 comes back byte for byte from the round trip, and an ill-formed one cannot (its bytes
  // are not those of U+FFFD, EF BF BD), so a difference is exactly the failure to raise.
  std::u16string wide = zv::os::multiByteToWide(text);
  if (zv::os::wideToMultiByte(wide) != text) throw std::range_error("ill-formed UTF-8");
  return wide;
}

std::string narrowAscii(std::u16string_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t unit : text) narrow += static_cast<char>(unit & 0xFF);
  return narrow;
}

}  // namespace Zv
