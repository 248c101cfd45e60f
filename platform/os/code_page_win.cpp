// UTF-16 <-> byte code pages through the system's own conversions, without flags: ill-formed input
// becomes U+FFFD rather than failing the conversion.
#include <windows.h>

#include <climits>

#include "code_page.h"

namespace zv::os {
namespace {

UINT systemCodePage(CodePage codePage) { return codePage == CodePage::Utf8 ? CP_UTF8 : CP_ACP; }

// The functions count in int; longer text is converted in no single call.
bool fitsInt(size_t length) { return length <= static_cast<size_t>(INT_MAX); }

}  // namespace

std::string wideToMultiByte(std::u16string_view text, CodePage codePage) {
  if (text.empty() || !fitsInt(text.size())) return {};
  const auto* units = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  const UINT page = systemCodePage(codePage);
  const int size = WideCharToMultiByte(page, 0, units, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(page, 0, units, length, out.data(), size, nullptr, nullptr);
  return out;
}

std::u16string multiByteToWide(std::string_view text, CodePage codePage) {
  if (text.empty() || !fitsInt(text.size())) return {};
  const int length = static_cast<int>(text.size());
  const UINT page = systemCodePage(codePage);
  const int size = MultiByteToWideChar(page, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::u16string out(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(page, 0, text.data(), length, reinterpret_cast<wchar_t*>(out.data()), size);
  return out;
}

}  // namespace zv::os
