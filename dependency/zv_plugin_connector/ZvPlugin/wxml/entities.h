// The five named entities and numeric character references of XML text.
//
// Named entities: &quot; &amp; &apos; &lt; &gt;, looked up in that order both when reading and when
// writing. Numeric references: "&#" followed by decimal digits, or "&#x" followed by hexadecimal
// digits, then ";". A reference names a code point and is written as UTF-16:
//
//   "&#233;"    -> U+00E9       (one unit)
//   "&#x1F600;" -> D83D DE00    (a surrogate pair)
#pragma once

#include <cstddef>

namespace wxml {

struct Entity {
  const char16_t* name;  // without '&' and ';'
  std::size_t length;
  char16_t character;
};

inline constexpr std::size_t kEntityCount = 5;
extern const Entity kEntities[kEntityCount];

// The first entity of the table that stands for `character`, or null.
const Entity* entityFor(char16_t character);

// Outcome of reading a numeric character reference.
struct CharRef {
  bool wellFormed;       // false: the text at p is not a reference and is kept as it stands
  std::size_t consumed;  // units taken from the input, "&#" and ";" included
  std::size_t written;   // units written to the output (0, 1 or 2)
};

// Reads the reference starting at p, which points at "&#", and writes its character to out.
// The input is NUL-terminated and never read past its NUL.
//  - Well formed: at least one digit of the base, then ';'. Long runs of digits are fine (the value
//    saturates). A code point that UTF-16 cannot carry (0, U+D800 to U+DFFF, above U+10FFFF) writes
//    nothing; the reference is still consumed, so no lone surrogate is ever produced.
//  - "&#" at the very end of the text: the ampersand is dropped and '#' kept (consumed 2, written 1).
//  - Anything else (no ';', no digits, a unit that is no digit of its base, "&#x" at the end):
//    not well formed, nothing consumed or written.
// out has room for 2 units; at most `consumed` units are written, so resolution in place is safe.
CharRef decodeCharRef(const char16_t* p, char16_t* out);

}  // namespace wxml
