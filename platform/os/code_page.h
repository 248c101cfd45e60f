// Conversions between UTF-16 wide text and the byte code pages the system speaks.
//
// Wide text is std::u16string on every platform: the raw channel carries UTF-16 units and wchar_t
// is 32 bits on Linux. Ill-formed input never fails a conversion: a lone surrogate, or a byte
// sequence that is not UTF-8, becomes U+FFFD, as the Windows conversions do without flags. On
// Linux a malformed sequence gives one U+FFFD per maximal subpart, as Unicode recommends; Windows
// uses the system's conversions (MultiByteToWideChar, WideCharToMultiByte), and how many U+FFFD a
// malformed sequence of several bytes gives there is the system's choice.
#pragma once

#include <string>
#include <string_view>

namespace zv::os {

enum class CodePage {
  Utf8,
  System,  // the system's ANSI code page (CP_ACP); UTF-8 on Linux
};

std::string wideToMultiByte(std::u16string_view text, CodePage codePage = CodePage::Utf8);
std::u16string multiByteToWide(std::string_view text, CodePage codePage = CodePage::Utf8);

}  // namespace zv::os
