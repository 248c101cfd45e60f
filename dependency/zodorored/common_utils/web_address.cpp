#include "web_address.h"

#include <algorithm>
#include <cctype>

namespace Zv {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// Bytes 0x00-0x20 and 0x7F: control characters and the space, which could split the address
// into further arguments or hide a second line when it is passed on.
bool hasControlOrSpace(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7F;
  });
}

}  // namespace

bool isSafeWebAddress(std::string_view address) {
  if (address.size() > kMaxWebAddressLength || hasControlOrSpace(address)) return false;
  std::string_view rest;
  if (startsWithNoCase(address, "https://")) {
    rest = address.substr(8);
  } else if (startsWithNoCase(address, "http://")) {
    rest = address.substr(7);
  } else {
    return false;
  }
  // "https:///path" or "http://?x" names no host.
  return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
}

}  // namespace Zv
