// A printf-style formatter for UTF-16 text.
//
// The printer formats through this instead of the C library's wide functions, which work on
// wchar_t (32 bits on Linux). Conversions:
//   %s  a NUL-terminated wide string (null prints nothing)
//   %c  one UTF-16 unit
//   %d  a signed 32-bit integer in decimal
//   %%  a percent sign
// No flags, widths or precisions. Arguments are checked against the conversions when asserts are on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace wxml {

class FormatArg {
 public:
  enum class Kind { String, Unit, Integer };

  FormatArg(const char16_t* text) : kind_(Kind::String), text_(text) {}
  FormatArg(char16_t unit) : kind_(Kind::Unit), unit_(unit) {}
  FormatArg(std::int32_t number) : kind_(Kind::Integer), number_(number) {}

  Kind kind() const { return kind_; }
  const char16_t* text() const { return text_; }
  char16_t unit() const { return unit_; }
  std::int32_t number() const { return number_; }

 private:
  Kind kind_;
  const char16_t* text_ = nullptr;
  char16_t unit_ = 0;
  std::int32_t number_ = 0;
};

// Formats into out, which has room for capacity units, and ends the text with a NUL.
// Returns the length of the whole formatted text (without its NUL). When that length is capacity
// or more the text did not fit: out then holds only a truncated prefix and the caller retries with
// a larger buffer, as with snprintf.
std::size_t formatWide(char16_t* out, std::size_t capacity, const char16_t* format,
                       std::initializer_list<FormatArg> args);

}  // namespace wxml
