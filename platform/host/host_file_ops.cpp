#include "host_file_ops.h"

#include <filesystem>

#include "host_utf8.h"

namespace cinema {

namespace fs = std::filesystem;

namespace {

fs::path pathOf(const Filename& name) { return fs::path(utf8Of(name.GetString())); }

}  // namespace

bool GeFExist(const Filename& name, bool isDirectory) {
  if (!name.IsPopulated()) return false;
  std::error_code error;
  const fs::file_status status = fs::status(pathOf(name), error);
  if (error || !fs::exists(status)) return false;
  return fs::is_directory(status) == isDirectory;
}

bool GeFCreateDir(const Filename& name) {
  if (!name.IsPopulated()) return false;
  std::error_code error;
  fs::create_directory(pathOf(name), error);
  return GeFExist(name, true);
}

bool GeFKill(const Filename& name, bool recursive) {
  if (!name.IsPopulated()) return false;
  std::error_code error;
  // remove and remove_all act on a link itself, so a link to a folder never takes the folder's
  // contents with it.
  if (recursive) {
    fs::remove_all(pathOf(name), error);
  } else {
    fs::remove(pathOf(name), error);
  }
  return !error && !fs::exists(fs::symlink_status(pathOf(name), error));
}

std::optional<int64_t> GeGetFileSize(const Filename& name) {
  if (!name.IsPopulated()) return std::nullopt;
  std::error_code error;
  if (!fs::is_regular_file(pathOf(name), error)) return std::nullopt;
  const uintmax_t size = fs::file_size(pathOf(name), error);
  if (error) return std::nullopt;
  return static_cast<int64_t>(size);
}

}  // namespace cinema
