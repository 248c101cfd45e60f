// The host's file operations the plug-in uses: existence, folder creation, deletion (a folder with
// everything in it), a file's size and modification time, copying and renaming. They act on the
// real file system; copies and renames can be made to fail on purpose (`fileFaults()`).
//
// Any thread may call them. None throws: failures come back as false or an empty value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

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

// When the file or folder `name` was last modified; empty when it does not exist.
std::optional<std::filesystem::file_time_type> fileModificationTime(const Filename& name);

// Copies the regular file `source` to `target`, replacing a file there. True when `target` then
// holds the source's bytes; when both name the same file nothing is written, and the result is
// true. False for a missing source, a target folder that does not exist or a target that is a
// folder, a failed write, or a planned failure.
bool copyFile(const Filename& source, const Filename& target);

// Renames (moves) the file or folder `source` to `target` on the same file system, replacing a
// file there. False when it could not, or for a planned failure.
bool renameFile(const Filename& source, const Filename& target);

// Planned failures of copies and renames, for tests of the paths taken when the host cannot.
// Process-wide; any thread may call.
enum class FileOperation { copy, rename };

class FileFaults {
 public:
  // Makes the `n`-th call of `operation` from now fail (1: the next one). Precondition: n >= 1.
  void fail(FileOperation operation, int n = 1);
  // Forgets planned failures and counts.
  void clear();

  // Counts a call of `operation`; false when it must fail.
  bool admit(FileOperation operation);

 private:
  std::mutex mutex_;
  int calls_[2] = {};
  std::set<int> planned_[2];  // call numbers, counted from 1
};

FileFaults& fileFaults();

}  // namespace cinema
