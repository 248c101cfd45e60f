// A strict UTF-8 decoder. A lead byte says how many continuation bytes (10xxxxxx) follow and
// carries the top bits of the code point:
//   0xxxxxxx                              U+0000..U+007F
//   110xxxxx 10xxxxxx                     U+0080..U+07FF
//   1110xxxx 10xxxxxx 10xxxxxx            U+0800..U+FFFF (without U+D800..U+DFFF)
//   11110xxx 10xxxxxx 10xxxxxx 10xxxxxx   U+10000..U+10FFFF
// A code point below its form's range is an overlong encoding and is refused, as are surrogates
// and values above U+10FFFF. Example: "é" is C3 A9 -> 0x03 << 6 | 0x29 = U+00E9; "😀" is
// F0 9F 98 80 -> U+1F600 -> the UTF-16 pair D83D DE00.
#include "analytics_text.h"

#include <stdexcept>

namespace Zv {
namespace {

struct Form {
  int continuationBytes;
  char32_t leadBits;
  char32_t minimum;
};

Form formOf(unsigned char lead) {
  if (lead < 0x80) return {0, lead, 0};
  if ((lead & 0xE0) == 0xC0) return {1, lead & 0x1Fu, 0x80};
  if ((lead & 0xF0) == 0xE0) return {2, lead & 0x0Fu, 0x800};
  if ((lead & 0xF8) == 0xF0) return {3, lead & 0x07u, 0x10000};
  throw std::range_error("invalid UTF-8 lead byte");
}

char32_t decodeOne(std::string_view text, size_t& pos) {
  const Form form = formOf(static_cast<unsigned char>(text[pos++]));
  char32_t codePoint = form.leadBits;
  for (int i = 0; i < form.continuationBytes; ++i) {
    if (pos == text.size()) throw std::range_error("truncated UTF-8 sequence");
    const auto next = static_cast<unsigned char>(text[pos++]);
    if ((next & 0xC0) != 0x80) throw std::range_error("invalid UTF-8 continuation byte");
    codePoint = codePoint << 6 | (next & 0x3Fu);
  }
  if (codePoint < form.minimum) throw std::range_error("overlong UTF-8 sequence");
  if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
    throw std::range_error("UTF-8 sequence outside the Unicode scalar values");
  }
  return codePoint;
}

}  // namespace

std::u16string widenUtf8(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t codePoint = decodeOne(text, pos);
    if (codePoint < 0x10000) {
      wide += static_cast<char16_t>(codePoint);
    } else {
      const char32_t offset = codePoint - 0x10000;
      wide += static_cast<char16_t>(0xD800 + (offset >> 10));
      wide += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    }
  }
  return wide;
}

std::string narrowAscii(std::u16string_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t unit : text) narrow += static_cast<char>(unit & 0xFF);
  return narrow;
}

}  // namespace Zv
