/*
 * Wraps the error_code forms of std::filesystem, so that a failed operation becomes false or an
 * empty optional. Each operation first turns away an unpopulated name; pathOf converts the others
 * through UTF-8. Copy and rename also ask the shared FileFaults, which counts calls per operation
 * and refuses the planned ones before the disk is touched.
 */
#include "host_file_ops.h"

#include <cassert>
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
  // Looks again instead of using create_directory's result, which is false for a folder that
  // already exists. An existing folder thus counts as success, a file of that name as failure.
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
  // symlink_status examines the link itself, so a dangling link still counts as present.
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

std::optional<fs::file_time_type> fileModificationTime(const Filename& name) {
  if (!name.IsPopulated()) return std::nullopt;
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(pathOf(name), error);
  if (error) return std::nullopt;
  return time;
}

bool copyFile(const Filename& source, const Filename& target) {
  // admit stands last, so a call with an empty name is turned away without being counted, while
  // one whose source proves missing below has been counted.
  if (!source.IsPopulated() || !target.IsPopulated() || !fileFaults().admit(FileOperation::copy)) return false;
  std::error_code error;
  if (!fs::is_regular_file(pathOf(source), error)) return false;
  // Copying a file onto itself would truncate it first: a file already in place stays as it is.
  if (fs::equivalent(pathOf(source), pathOf(target), error)) return true;
  // For a target that does not exist yet, equivalent may have set error; copy_file clears it on
  // success, so the final test speaks only of the copy.
  fs::copy_file(pathOf(source), pathOf(target), fs::copy_options::overwrite_existing, error);
  return !error;
}

bool renameFile(const Filename& source, const Filename& target) {
  if (!source.IsPopulated() || !target.IsPopulated() || !fileFaults().admit(FileOperation::rename)) return false;
  std::error_code error;
  fs::rename(pathOf(source), pathOf(target), error);
  return !error;
}

void FileFaults::fail(FileOperation operation, int n) {
  assert(n >= 1);
  const std::lock_guard lock(mutex_);
  const int index = static_cast<int>(operation);
  // Stored as an absolute call number: after 3 calls, n = 2 plans number 5. Planning the same
  // number twice still gives one failure.
  planned_[index].insert(calls_[index] + n);
}

void FileFaults::clear() {
  const std::lock_guard lock(mutex_);
  for (int i = 0; i < 2; ++i) {
    calls_[i] = 0;
    planned_[i].clear();
  }
}

bool FileFaults::admit(FileOperation operation) {
  const std::lock_guard lock(mutex_);
  const int index = static_cast<int>(operation);
  // erase returns 1 for a planned number, which refuses this call and uses up the plan, and 0
  // otherwise.
  return planned_[index].erase(++calls_[index]) == 0;
}

FileFaults& fileFaults() {
  static FileFaults faults;
  return faults;
}

}  // namespace cinema
