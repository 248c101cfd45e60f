// Parses "#RRGGBB" colour texts. Each channel is two characters read as base-16 digits after
// upper-casing. Only the form is checked, not the digits: anything not 0-9 counts its code - 55,
// so a bad digit gives a channel out of range rather than an error. For example:
//   "#ff8000" -> upper "#FF8000" -> (15*16+15, 8*16+0, 0*16+0) / 255 = (1, 0.50196, 0)
#include "engine/zv_color.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace Zv {
namespace {

// The message names the failed check and the file. "__LINE__" is literal text, not the line
// number, so the message stays the same when this file is edited and callers can match on it.
[[noreturn]] void fail(const char* check) {
  throw std::invalid_argument(std::string(check) + "\nLine: __LINE__\tFunction: ZvColor::ZvColor\nFile: " +
                              __FILE__);
}

// ASCII upper case only: the host's locale must not change which texts are colours.
int digitValue(char character) {
  const auto code = static_cast<unsigned char>(character);
  const int upper = code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code;
  return upper >= '0' && upper <= '9' ? upper - '0' : upper - 55;
}

float channel(const char* twoDigits) {
  const int value = digitValue(twoDigits[0]) * 16 + digitValue(twoDigits[1]);
  return float(value) * (1.0f / 255.0f);
}

}  // namespace

ZvColor::ZvColor(const char* text) {
  if (text == nullptr) fail("str == nullptr");
  if (text[0] != '#') fail("str[0] != '#'");
  if (strnlen(text, 16) != 7) fail("strnlen_s(str, 16) != 7");
  r = channel(text + 1);
  g = channel(text + 3);
  b = channel(text + 5);
}

}  // namespace Zv
