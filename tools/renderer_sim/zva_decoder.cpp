/*
 * Turns a zip package into one JSON object by walking its entries in index order. Each entry's
 * metadata is listed first; the bytes of the three recognised names are then read whole into
 * memory and decoded under their own key, while other entries are never opened. Failures reported
 * by libzip, and malformed mesh or JSON content, surface as ZvaError, so no partial result is
 * returned. The archive handle stays open for the whole walk, because the entry handles and the
 * name pointers in the stat records depend on it.
 */
#include "zva_decoder.h"

#include <zip.h>

#include <memory>
#include <span>
#include <vector>

#include "zvmesh_decoder.h"

namespace zv::sim {

namespace {

using nlohmann::json;

// Discarding closes the archive without writing anything back, which suits a read-only handle and
// leaves no close error to handle in a destructor.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

Archive openArchive(const std::string& path) {
  int code = 0;
  // ZIP_CHECKCONS compares the central directory with the local headers, so a damaged archive
  // is refused here rather than half read.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (archive) return Archive(archive);
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The message belongs to the error object, so it is copied before zip_error_fini releases it.
  const std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  throw ZvaError(path + ": not a readable zip archive (" + text + ")");
}

std::string methodName(zip_uint16_t method) {
  if (method == ZIP_CM_STORE) return "stored";
  if (method == ZIP_CM_DEFLATE) return "deflate";
  return "method " + std::to_string(method);
}

zip_stat_t statOf(zip_t* archive, zip_uint64_t index) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  constexpr zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
  // All four bits must be set: a plain nonzero test would accept a record with a name but no size,
  // and the size later sets the buffer length.
  if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & needed) != needed)
    throw ZvaError("entry " + std::to_string(index) + ": " + zip_strerror(archive));
  return stat;
}

// The entry's bytes. Reading to the end lets libzip check the CRC, so a corrupt entry fails.
std::vector<uint8_t> readEntry(zip_t* archive, const zip_stat_t& stat) {
  const std::string name = stat.name;
  // Checked before the buffer is allocated, since the size comes from the archive; exactly 1 << 30
  // bytes still passes.
  if (stat.size > maxZvaEntrySize) throw ZvaError(name + ": " + std::to_string(stat.size) + " bytes is too large");
  std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, stat.index, 0));
  if (!file) throw ZvaError(name + ": cannot be opened (" + zip_strerror(archive) + ")");
  std::vector<uint8_t> bytes(static_cast<size_t>(stat.size));
  // One read may return less than asked: for 10 bytes, reads of 6 and 4 move done from 0 to 6 to
  // 10.
  for (size_t done = 0; done < bytes.size();) {
    const zip_int64_t n = zip_fread(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) throw ZvaError(name + ": cannot be read (" + zip_file_strerror(file.get()) + ")");
    if (n == 0) throw ZvaError(name + ": shorter than its recorded size");
    done += static_cast<size_t>(n);
  }
  // The loop stops at the recorded size without seeing the end of the data. This extra read must
  // return 0; for an empty entry it is the only read.
  uint8_t probe = 0;
  const zip_int64_t beyond = zip_fread(file.get(), &probe, 1);
  if (beyond < 0) throw ZvaError(name + ": cannot be read (" + zip_file_strerror(file.get()) + ")");
  if (beyond > 0) throw ZvaError(name + ": longer than its recorded size");
  return bytes;
}

// Adds the decoded form of a known entry to `out`.
void decodeKnownEntry(const std::string& name, const std::vector<uint8_t>& bytes, ArrayDetail detail, json& out) {
  if (name == "1.zvmesh") {
    try {
      out[name] = toJson(decodeZvmesh(bytes), detail);
    } catch (const WireError& error) {
      // WireError and ZvaError are siblings under runtime_error, so without this a caller catching
      // ZvaError would miss a malformed mesh.
      throw ZvaError(error.what());
    }
  } else if (name == "zvmaterial.xml") {
    out[name] = std::string(bytes.begin(), bytes.end());
  } else if (name == "info.json") {
    // The final false turns off parse exceptions; bad input gives a discarded value, tested next.
    json info = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (info.is_discarded()) throw ZvaError("info.json: not JSON");
    out[name] = std::move(info);
  }
}

}  // namespace

json decodeZva(const std::string& path, ArrayDetail meshDetail) {
  Archive archive = openArchive(path);
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) throw ZvaError(path + ": cannot list the entries");
  json out = {{"entries", json::array()}};
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    const zip_stat_t stat = statOf(archive.get(), index);
    const std::string name = stat.name;
    out["entries"].push_back({{"name", name},
                              {"size", stat.size},
                              {"compressedSize", stat.comp_size},
                              {"method", methodName(stat.comp_method)}});
    if (name == "1.zvmesh" || name == "zvmaterial.xml" || name == "info.json")
      decodeKnownEntry(name, readEntry(archive.get(), stat), meshDetail, out);
  }
  return out;
}

}  // namespace zv::sim
