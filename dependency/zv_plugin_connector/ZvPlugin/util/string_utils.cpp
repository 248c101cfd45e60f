/*
 * Wraps the platform's code-page and GUID calls, adding the null and NUL handling that the
 * different callers need.
 */
#include "util/string_utils.h"

#include <cstdio>

#include "os/code_page.h"
#include "os/guid.h"

namespace Zv {

std::string toUtf8(std::u16string_view text) { return zv::os::wideToMultiByte(text); }

std::string wstringToUtf8(const char16_t* text) {
  return text ? zv::os::wideToMultiByte(std::u16string_view(text)) : std::string();
}

std::u16string utf8ToWstring(const char* text) {
  return text ? zv::os::multiByteToWide(std::string_view(text)) : std::u16string();
}

std::u16string utf8ToWide(std::string_view text) {
  // Without a NUL, find gives npos and substr keeps the whole text.
  return zv::os::multiByteToWide(text.substr(0, text.find('\0')));
}

std::u16string toHex16(uint64_t value) {
  static constexpr char16_t digits[] = u"0123456789ABCDEF";
  std::u16string text(16, u'0');
  // Fills from the right, four bits a step: 0x1A puts 'A' at index 15, '1' at 14, then zeros.
  for (int i = 15; i >= 0; --i, value >>= 4) text[i] = digits[value & 0xF];
  return text;
}

std::string newGuidString() {
  const auto guid = zv::os::createGuid();
  if (!guid) return {};
  // 8 + 4 + 4 + 16 digits, plus the terminating NUL.
  char text[33];
  const auto& d = guid->data4;
  std::snprintf(text, sizeof text, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", guid->data1, guid->data2,
                guid->data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
  return text;
}

}  // namespace Zv
