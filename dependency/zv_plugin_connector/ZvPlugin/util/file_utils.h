// File and folder operations on wide paths. None of them logs or shows a message: callers report
// failures in their own words.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Zv {

// The wide path as the platform's path type.
std::filesystem::path nativePath(std::u16string_view path);

// True when the path opens as a file for reading; a folder gives false.
bool fileExists(std::u16string_view path);

// Creates the folder and every missing parent. An empty path succeeds without creating anything;
// a prefix that exists as a folder is accepted. False when a folder cannot be created.
bool createDirectories(std::u16string_view path);

// Copies all bytes of `source` to `destination` (created or truncated). False when either file
// cannot be opened, or when reading, writing or closing fails.
bool copyFile(std::u16string_view source, std::u16string_view destination);

// Copies `source` into the existing folder `folder` under its own file name. False, without
// creating anything, when the source is not a readable file or the folder does not exist.
bool copyFileToFolder(std::u16string_view source, std::u16string_view folder);

// True when both files can be read and hold the same bytes.
bool filesEqual(std::u16string_view first, std::u16string_view second);

// Deletes the folder with all its contents, without asking. Refuses (false) an empty path, a
// root, and a path with a ".." component; symbolic links inside are removed, never followed.
// False when the path does not exist or something could not be deleted.
bool deleteFolder(std::u16string_view path);

// Writes every file below `folder` into a new archive at `archivePath` (replacing an older one),
// stored without compression, each entry named by its path relative to the folder with '/'
// between its parts; sub-folders get entries of their own ("textures/"), so empty ones survive.
bool zipFolder(std::u16string_view folder, std::u16string_view archivePath);

}  // namespace Zv
