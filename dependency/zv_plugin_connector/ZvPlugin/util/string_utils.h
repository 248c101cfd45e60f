// Text conversions between the string forms of the connector: UTF-16 wide strings (paths, names,
// everything on the raw channel), UTF-8 strings (JSON, analytics), object ids as hexadecimal.
//
// Ill-formed input never fails: bad sequences become U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Zv {

// The whole string, embedded NULs included.
std::string toUtf8(std::u16string_view text);
// Up to the first NUL; a null pointer gives an empty result.
std::string wstringToUtf8(const char16_t* text);
// Up to the first NUL; a null pointer gives an empty result.
std::u16string utf8ToWstring(const char* text);
// The bytes up to the string's first NUL.
std::u16string utf8ToWide(std::string_view text);

// 16 upper-case hexadecimal digits, most significant first: 0x1A gives "000000000000001A".
std::u16string toHex16(uint64_t value);
// A new GUID as 32 upper-case hexadecimal digits (Data1, Data2, Data3, then the eight bytes of
// Data4); empty when no GUID can be made.
std::string newGuidString();

}  // namespace Zv
