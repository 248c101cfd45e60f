// The host's file operations the plug-in uses: existence, folder creation, deletion (a folder with
// everything in it) and a file's size. They act on the real file system.
//
// Any thread may call them. None throws: failures come back as false or an empty size.
#pragma once

#include <cstdint>
#include <optional>

#include "host_filename.h"

namespace cinema {

// True when `name` is an existing folder (`isDirectory`) or an existing file that is not a folder.
bool GeFExist(const Filename& name, bool isDirectory = false);

// Creates the folder `name` (its parent must exist); true when the folder exists afterwards.
bool GeFCreateDir(const Filename& name);

// Deletes the file or empty folder `name`; with `recursive`, a folder and everything in it.
// True when nothing is left at `name` (also when nothing was there). Symbolic links are removed,
// never followed.
bool GeFKill(const Filename& name, bool recursive = false);

// The size in bytes of the regular file `name`; empty when it is no regular file or cannot be read.
std::optional<int64_t> GeGetFileSize(const Filename& name);

}  // namespace cinema
