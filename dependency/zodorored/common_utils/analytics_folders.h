// Folder and file tests of the analytics library, on wide paths (UTF-16).
//
// Thread: any; no state.
#pragma once

#include <string>
#include <string_view>

namespace Zv {

// The current user's local application data folder without a trailing separator; empty when
// the system cannot give it.
std::u16string localAppDataPath();

// Creates every missing folder of `path`. True when the whole path names a folder afterwards;
// false when a level cannot be created, including when a file stands where a folder is needed
// (at any level, the last one too).
bool makeDirectories(std::u16string_view path);

// True when `path` names an existing folder.
bool isDirectory(std::u16string_view path);

// True when `path` names a file that opens for reading (a folder gives false).
bool canOpenFile(std::u16string_view path);

}  // namespace Zv
