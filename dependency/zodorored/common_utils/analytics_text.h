// Text conversions of the analytics library.
//
// Thread: any; no state.
#pragma once

#include <string>
#include <string_view>

namespace Zv {

// UTF-8 to UTF-16 (code points above U+FFFF become surrogate pairs). Ill-formed UTF-8 (a stray
// or missing continuation byte, an overlong form, a surrogate, a value above U+10FFFF) throws
// std::range_error: the caller passes text it knows, and a bad one is a fault to see.
std::u16string widenUtf8(std::string_view text);

// The low byte of each UTF-16 unit: right for ASCII text, which is all it is given (application
// names that go into event names).
std::string narrowAscii(std::u16string_view text);

}  // namespace Zv
