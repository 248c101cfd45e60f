// UTF-8 <-> UTF-16 codec. On Linux the system code page is UTF-8, so both code pages share it.
//
// Encoding reminder: U+00E9 is C3 A9 in UTF-8 and 00E9 in UTF-16; U+1F600 is F0 9F 98 80 in
// UTF-8 and the surrogate pair D83D DE00 in UTF-16.
#include "code_page.h"

#include <cstdint>

namespace zv::os {
namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at text[i]; advances i past it. A malformed sequence yields
// U+FFFD and consumes only its longest valid prefix (at least one byte).
char32_t decodeUtf8(std::string_view text, size_t& i) {
  const auto lead = static_cast<uint8_t>(text[i++]);
  if (lead < 0x80) return lead;
  int length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return replacementCharacter;
  }
  for (int k = 0; k < length; ++k) {
    if (i >= text.size()) return replacementCharacter;
    const auto next = static_cast<uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return replacementCharacter;
    const char32_t extended = (cp << 6) | (next & 0x3F);
    // Overlong forms, surrogates and values past U+10FFFF are refused at their second byte,
    // which is then left for the next sequence.
    if (k == 0 && length >= 2 && (extended << (6 * (length - 1))) < minimum) return replacementCharacter;
    if (k == 0 && length == 2 && extended >= 0x360 && extended <= 0x37F) return replacementCharacter;
    if (k == 0 && length == 3 && extended > 0x10F) return replacementCharacter;
    cp = extended;
    ++i;
  }
  return cp;
}

}  // namespace

std::string wideToMultiByte(std::u16string_view text, CodePage) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      appendUtf8(out, replacementCharacter);
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string multiByteToWide(std::string_view text, CodePage) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) appendUtf16(out, decodeUtf8(text, i));
  return out;
}

}  // namespace zv::os
