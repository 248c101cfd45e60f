// Private-profile reads: one value from an INI file such as the renderer's config.ini.
//
//   ; a comment line
//   [Version]
//   InstallerVersion = "2.4.1"
//
// Section and key names match without regard to ASCII letter case; blanks (spaces and tabs)
// around names and values are ignored, and one pair of double quotes around a value is removed.
// The first line of the key inside a section of the given name wins. Lines without '=' and keys
// before the first section are ignored. The file may be UTF-8 (with or without a byte order mark)
// or UTF-16 with a byte order mark; lines end in CR LF or LF.
//
// Any thread may call; the file is read afresh at each call.
#pragma once

#include <string>
#include <string_view>

namespace zv::os {

// The value of `key` in `section` of the file at `path` (UTF-8), as UTF-8; `defaultValue` when
// the file cannot be read or has no such section or key.
std::string readPrivateProfileString(const std::string& path, std::string_view section, std::string_view key,
                                     std::string_view defaultValue);

}  // namespace zv::os
