/*
 * Turns each UTF-16 path into a UTF-8 native path and works on it through file streams,
 * std::filesystem and mkdir. Failures come back as false, and the filesystem queries take an
 * error_code so that they report through it instead of throwing. copyFileToFolder checks both ends
 * before it calls copyFile, because copyFile creates or truncates its destination on opening.
 */
#include "util/file_utils.h"

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "os/path_separator.h"
#include "util/path_utils.h"
#include "util/string_utils.h"

namespace Zv {
namespace fs = std::filesystem;

fs::path nativePath(std::u16string_view path) { return fs::path(toUtf8(path)); }

bool fileExists(std::u16string_view path) {
  const fs::path native = nativePath(path);
  std::error_code error;
  // Needed because on some platforms a stream opens a folder for reading without an error.
  if (fs::is_directory(native, error)) return false;
  return std::ifstream(native, std::ios::binary).is_open();
}

bool createDirectories(std::u16string_view path) {
  std::u16string prefix;
  for (size_t i = 0; i < path.size(); ++i) {
    prefix += path[i];
    // With '/' as separator, "/a/b" is tried as "/", "/a/" and "/a/b", so a parent exists before
    // its child.
    const bool endsPrefix = path[i] == zv::os::pathSeparator || i + 1 == path.size();
    if (!endsPrefix) continue;
    const fs::path native = nativePath(prefix);
    std::error_code error;
    if (fs::is_directory(native, error)) continue;
    // EEXIST is accepted because another process may create the folder after the check above.
    if (::mkdir(native.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool copyFile(std::u16string_view source, std::u16string_view destination) {
  std::ifstream in(nativePath(source), std::ios::binary);
  std::ofstream out(nativePath(destination), std::ios::binary | std::ios::trunc);
  if (!in.is_open() || !out.is_open()) return false;
  char buffer[1 << 16];
  // A short last read sets the fail state but still delivers bytes: 70000 bytes arrive as 65536,
  // then 4464.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    if (!out.write(buffer, in.gcount())) return false;
  }
  if (in.bad()) return false;
  // Closing flushes buffered bytes, so a write error may show only here.
  out.close();
  return !out.fail();
}

bool copyFileToFolder(std::u16string_view source, std::u16string_view folder) {
  std::error_code error;
  if (!fileExists(source) || !fs::is_directory(nativePath(folder), error)) return false;
  return copyFile(source, joinPath(folder, fileNameOf(source)));
}

bool filesEqual(std::u16string_view first, std::u16string_view second) {
  std::ifstream a(nativePath(first), std::ios::binary), b(nativePath(second), std::ios::binary);
  if (!a.is_open() || !b.is_open()) return false;
  // With both ends given, files of different length compare unequal.
  return std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {});
}

bool deleteFolder(std::u16string_view path) {
  const fs::path native = nativePath(path);
  if (native.relative_path().empty()) return false;  // empty, or a root
  for (const auto& part : native) {
    if (part == "..") return false;
  }
  std::error_code error;
  // symlink_status does not follow a link, so a dangling one still counts as existing.
  if (!fs::exists(fs::symlink_status(native, error))) return false;
  fs::remove_all(native, error);
  return !error;
}

}  // namespace Zv
