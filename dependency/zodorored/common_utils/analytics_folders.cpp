#include "analytics_folders.h"

#include <filesystem>

#include "util/file_utils.h"
#include "os/known_folders.h"
#include "util/string_utils.h"

namespace Zv {

std::u16string localAppDataPath() { return utf8ToWide(zv::os::localAppDataFolder()); }

bool makeDirectories(std::u16string_view path) {
  // create_directories reports an error when a file stands at some level, so "already there"
  // counts only for folders.
  std::error_code error;
  const std::filesystem::path native = nativePath(path);
  std::filesystem::create_directories(native, error);
  return !error && std::filesystem::is_directory(native, error);
}

bool isDirectory(std::u16string_view path) {
  std::error_code error;
  return std::filesystem::is_directory(nativePath(path), error);
}

bool canOpenFile(std::u16string_view path) { return fileExists(path); }

}  // namespace Zv
