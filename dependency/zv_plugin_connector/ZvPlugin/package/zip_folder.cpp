// zipFolder: a folder's contents into a zip archive with stored (uncompressed) entries, through
// libzip. Entries are added in sorted path order so the same folder always gives the same archive.
//
// libzip hands its archive file the data a few kilobytes at a time, and its own file writer
// passes each piece on as a system call of its own: for packages of hundreds of megabytes that
// took twice as long as the copying itself. The archive is therefore written through a sink of
// ours, a stream with a large buffer, straight to the archive path (a failed write removes what
// it wrote).
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "util/file_utils.h"
#include "util/string_utils.h"

namespace Zv {
namespace fs = std::filesystem;
namespace {

constexpr size_t archiveBufferBytes = size_t{1} << 20;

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

// The archive file as libzip writes it: always a new archive (nothing is read from an older
// file at the path, which the write replaces).
struct ArchiveSink {
  explicit ArchiveSink(fs::path target) : path(std::move(target)) { zip_error_init(&error); }
  ~ArchiveSink() { zip_error_fini(&error); }
  ArchiveSink(const ArchiveSink&) = delete;
  ArchiveSink& operator=(const ArchiveSink&) = delete;

  fs::path path;
  std::FILE* file = nullptr;
  std::vector<char> buffer;
  zip_error_t error;

  zip_int64_t fail(int zipError) {
    zip_error_set(&error, zipError, errno);
    return -1;
  }

  zip_int64_t begin() {
    file = std::fopen(path.c_str(), "wb");
    if (!file) return fail(ZIP_ER_OPEN);
    buffer.resize(archiveBufferBytes);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    return 0;
  }

  // Closes the stream; false when its last bytes could not be written.
  bool close() {
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    return closed;
  }

  zip_int64_t seek(void* data, zip_uint64_t length) {
    const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error);
    if (!args) return -1;
    return fseeko(file, args->offset, args->whence) == 0 ? 0 : fail(ZIP_ER_SEEK);
  }
};

zip_int64_t archiveSinkCommand(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  ArchiveSink& sink = *static_cast<ArchiveSink*>(state);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_SEEK,
                                            ZIP_SOURCE_TELL, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                                            ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
    case ZIP_SOURCE_STAT:  // no archive yet: libzip starts an empty one
      errno = ENOENT;
      return sink.fail(ZIP_ER_READ);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&sink.error, data, length);
    case ZIP_SOURCE_BEGIN_WRITE:
      return sink.begin();
    case ZIP_SOURCE_WRITE:
      return std::fwrite(data, 1, length, sink.file) == length ? static_cast<zip_int64_t>(length)
                                                                : sink.fail(ZIP_ER_WRITE);
    case ZIP_SOURCE_SEEK_WRITE:
      return sink.seek(data, length);
    case ZIP_SOURCE_TELL_WRITE: {
      const off_t position = ftello(sink.file);
      return position >= 0 ? position : sink.fail(ZIP_ER_TELL);
    }
    case ZIP_SOURCE_COMMIT_WRITE:
      if (sink.close()) return 0;
      std::remove(sink.path.c_str());
      return sink.fail(ZIP_ER_WRITE);
    case ZIP_SOURCE_ROLLBACK_WRITE:
      sink.close();
      std::remove(sink.path.c_str());
      return 0;
    case ZIP_SOURCE_REMOVE:  // an archive without entries is no file
      std::remove(sink.path.c_str());
      return 0;
    case ZIP_SOURCE_FREE:
      if (sink.file) sink.close();
      return 0;
    default:
      errno = 0;
      return sink.fail(ZIP_ER_OPNOTSUPP);
  }
}

}  // namespace

bool zipFolder(std::u16string_view folder, std::u16string_view archivePath) {
  std::vector<Entry> entries;
  if (!listEntries(nativePath(folder), entries)) return false;

  ArchiveSink sink(nativePath(archivePath));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* file = zip_source_function_create(archiveSinkCommand, &sink, &error);
  zip_t* archive = file ? zip_open_from_source(file, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    if (file) zip_source_free(file);
    return false;
  }
  bool written = std::all_of(entries.begin(), entries.end(), [&](const Entry& entry) { return addEntry(archive, entry); });
  written = written && zip_close(archive) == 0;
  if (!written) zip_discard(archive);  // a partial archive is already gone (rolled back)
  return written;
}

}  // namespace Zv
