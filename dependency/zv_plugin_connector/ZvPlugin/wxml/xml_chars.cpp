#include "wxml/xml_chars.h"

namespace wxml {

namespace {

bool isAsciiAlnum(char16_t unit) {
  return (unit >= u'0' && unit <= u'9') || isAsciiLetter(unit);
}

}  // namespace

bool isWhitespace(char16_t unit) {
  // Units with bit 0x80 set are name units (isNameStartUnit), so they must never also count as
  // whitespace: that would split a name in two.
  if ((unit & 0x80) != 0) return false;
  if (unit == u' ' || (unit >= u'\t' && unit <= u'\r')) return true;
  return (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F ||
         unit == 0x205F || unit == 0x3000;
}

char16_t* skipWhitespace(char16_t* p) {
  while (isWhitespace(*p)) ++p;
  return p;
}

bool isAsciiLetter(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

bool isNameStartUnit(char16_t unit) {
  // Only the low byte is classified, so any unit whose low byte has bit 0x80 set (most of the
  // non-ASCII range) is accepted without a table of Unicode name characters.
  const char16_t low = unit & 0xFF;
  return (low & 0x80) != 0 || isAsciiAlnum(low) || unit == u'_' || unit == u':';
}

bool isNameUnit(char16_t unit) {
  return isNameStartUnit(unit) || unit == u'-' || unit == u'.';
}

}  // namespace wxml
