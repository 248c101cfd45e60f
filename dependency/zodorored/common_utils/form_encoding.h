// The body of an "application/x-www-form-urlencoded" POST as the legacy analytics collector
// reads it: key=value pairs joined by "&", in ascending byte order of the keys. Keys are
// written as they are (callers use plain ASCII names); values are percent-encoded: ASCII
// letters, digits and ! ' ( ) * - . _ ~ stay, every other byte becomes "%" and two upper-case
// hexadecimal digits. Example: {"ea": "zva all", "ec": "export"} -> "ea=zva%20all&ec=export",
// and the UTF-8 bytes of "é" (C3 A9) -> "%C3%A9".
//
// Thread: any; the functions keep no state.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace Zv {

std::string percentEncode(std::string_view value);

// std::map keeps the keys in the ascending order the form needs.
std::string encodeForm(const std::map<std::string, std::string>& fields);

}  // namespace Zv
