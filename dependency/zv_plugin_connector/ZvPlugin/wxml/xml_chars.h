// Classes of UTF-16 units as the parser sees them.
//
// The parser works unit by unit and never decodes surrogate pairs: every test here looks at one
// 16-bit unit. Text handed to these functions is NUL-terminated, and NUL belongs to no class, so
// a scan that stops at the first unit outside a class also stops at the end of the text.
#pragma once

namespace wxml {

// Whitespace: a unit whose bit 0x80 is clear and that Unicode counts as white space (TAB, LF, VT,
// FF, CR, space, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). A unit with bit 0x80
// set (such as U+00A0 or U+0085) never counts, so it always ends a whitespace run.
bool isWhitespace(char16_t unit);

// Moves past a run of whitespace; stops at the first other unit (at the latest at the NUL).
char16_t* skipWhitespace(char16_t* p);

bool isAsciiLetter(char16_t unit);

// A unit that may start a name: its low byte has bit 0x80 set or is an ASCII letter or digit, or
// the unit is '_' or ':'. Names may not start with '-' or '.', which may follow.
bool isNameStartUnit(char16_t unit);
bool isNameUnit(char16_t unit);

}  // namespace wxml
