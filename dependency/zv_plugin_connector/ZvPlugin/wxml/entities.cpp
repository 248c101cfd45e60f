#include "wxml/entities.h"

#include <cstdint>

namespace wxml {

const Entity kEntities[kEntityCount] = {
    {u"quot", 4, u'"'}, {u"amp", 3, u'&'}, {u"apos", 4, u'\''}, {u"lt", 2, u'<'}, {u"gt", 2, u'>'},
};

const Entity* entityFor(char16_t character) {
  for (const Entity& entity : kEntities) {
    if (entity.character == character) return &entity;
  }
  return nullptr;
}

namespace {

// Above the largest code point: once reached, more digits cannot make the value valid again, and
// stopping there keeps the arithmetic far from overflow however many digits follow.
constexpr std::uint32_t kSaturated = 0x110000;

int digitValue(char16_t unit, std::uint32_t base) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (base == 16 && unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (base == 16 && unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

std::size_t writeCodePoint(std::uint32_t codePoint, char16_t* out) {
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (codePoint == 0 || surrogate || codePoint > 0x10FFFF) return 0;
  if (codePoint < 0x10000) {
    out[0] = static_cast<char16_t>(codePoint);
    return 1;
  }
  codePoint -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
  return 2;
}

}  // namespace

CharRef decodeCharRef(const char16_t* p, char16_t* out) {
  if (p[2] == u'\0') {
    out[0] = u'#';
    return {true, 2, 1};
  }
  const bool hex = p[2] == u'x';
  const std::uint32_t base = hex ? 16 : 10;
  const char16_t* q = p + (hex ? 3 : 2);
  const char16_t* const firstDigit = q;
  std::uint32_t value = 0;
  for (; *q != u';'; ++q) {
    const int digit = digitValue(*q, base);  // NUL is no digit: the scan ends at the text's end
    if (digit < 0) return {false, 0, 0};
    if (value < kSaturated) value = value * base + static_cast<std::uint32_t>(digit);
  }
  if (q == firstDigit) return {false, 0, 0};
  const auto consumed = static_cast<std::size_t>(q + 1 - p);
  return {true, consumed, writeCodePoint(value, out)};
}

}  // namespace wxml
