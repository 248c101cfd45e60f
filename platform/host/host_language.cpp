#include "host_language.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace cinema {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Enough to keep stray text (blanks, line breaks, whole sentences) out of what the plug-in
// reports; ASCII by hand, so the C locale the host sets cannot change the answer.
bool isLanguageTag(std::string_view text) {
  const auto allowed = [](char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-'; };
  return !text.empty() && text.size() <= 35 && isAsciiLetter(text[0]) && std::all_of(text.begin(), text.end(), allowed);
}

}  // namespace

String GetInterfaceLanguage() {
  const char* setting = std::getenv("ZV_HOST_LANGUAGE");
  return String(setting && isLanguageTag(setting) ? setting : defaultInterfaceLanguage);
}

}  // namespace cinema
