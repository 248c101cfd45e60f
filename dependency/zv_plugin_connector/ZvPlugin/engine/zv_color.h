// A colour read from the text "#RRGGBB", as material XML carries it.
#pragma once

namespace Zv {

struct ZvColor {
  float r;
  float g;
  float b;

  // Reads `text`, a NUL-terminated "#" followed by six hexadecimal digits in either case; each
  // channel is its two-digit value divided by 255. Checks, in order: the text is not null, its
  // first byte is "#", and it is exactly 7 bytes long (no byte after the 16th is read). A
  // failed check throws std::invalid_argument whose message is the check's text, e.g.
  //   str[0] != '#'\nLine: __LINE__\tFunction: ZvColor::ZvColor\nFile: /path/to/zv_color.cpp
  // Digits are not validated: a byte other than 0-9 counts its upper-cased byte value minus 55,
  // so "A"-"F" give 10-15 and other letters more, giving channels outside 0 to 1.
  explicit ZvColor(const char* text);
};

}  // namespace Zv
