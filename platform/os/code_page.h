// Conversions between UTF-16 wide text and the byte code pages the system speaks.
//
// Wide text is std::u16string on every platform: the raw channel carries UTF-16 units and wchar_t
// is 32 bits on Linux. Ill-formed input never fails a conversion: a lone surrogate, or a byte
// sequence that is not UTF-8, becomes U+FFFD, as the Windows conversions do without flags.
#pragma once

#include <string>
#include <string_view>

namespace zv::os {

enum class CodePage {
  Utf8,
  System,  // the system's ANSI code page; UTF-8 on Linux
};

std::string wideToMultiByte(std::u16string_view text, CodePage codePage = CodePage::Utf8);
std::u16string multiByteToWide(std::string_view text, CodePage codePage = CodePage::Utf8);

}  // namespace zv::os
