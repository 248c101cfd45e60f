// zipFolder: a folder's contents into a zip archive with stored (uncompressed) entries, through
// libzip. Entries are added in sorted path order so the same folder always gives the same archive.
#include <zip.h>

#include <algorithm>
#include <vector>

#include "file_utils.h"
#include "string_utils.h"

namespace Zv {
namespace fs = std::filesystem;
namespace {

struct Entry {
  std::string name;  // relative, '/'-separated; folders end in '/'
  fs::path source;   // empty for folders
};

bool listEntries(const fs::path& root, std::vector<Entry>& entries) {
  std::error_code error;
  fs::recursive_directory_iterator it(root, error), end;
  for (; !error && it != end; it.increment(error)) {
    const std::string relative = fs::relative(it->path(), root, error).generic_string();
    if (error) return false;
    if (it->is_directory(error)) entries.push_back({relative + "/", {}});
    else if (it->is_regular_file(error)) entries.push_back({relative, it->path()});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return !error;
}

bool addEntry(zip_t* archive, const Entry& entry) {
  if (entry.source.empty()) return zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) >= 0;
  zip_source_t* source = zip_source_file(archive, entry.source.c_str(), 0, -1);
  if (!source) return false;
  const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
}

}  // namespace

bool zipFolder(std::u16string_view folder, std::u16string_view archivePath) {
  std::vector<Entry> entries;
  if (!listEntries(nativePath(folder), entries)) return false;

  int error = 0;
  zip_t* archive = zip_open(nativePath(archivePath).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const auto& entry : entries) {
    if (!addEntry(archive, entry)) {
      zip_discard(archive);
      return false;
    }
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    return false;
  }
  return true;
}

}  // namespace Zv
