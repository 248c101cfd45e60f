// Fuzz target for the stand-in's ".zva" package decoder.
//
// Input: one selector byte, then the bytes. The selector (mod 4) says what the bytes are: a whole
// package, or the content of its "1.zvmesh", "info.json" or "zvmaterial.xml" entry, which the
// target then packs into an archive (stored, so the fuzzer reaches the entry's reader without
// having to forge checksums). Selector bits 2-3 (mod 3) pick how much of the mesh arrays is
// shown. The package is written to a file and decoded; a ZvaError is the only failure allowed,
// and what was decoded must print as the stand-in prints it.
#include "temp_dir.h"
#include "zva_decoder.h"

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kEntryNames[] = {"1.zvmesh", "info.json", "zvmaterial.xml"};

void writePackage(const std::string& path, const char* entryName, const std::uint8_t* data, std::size_t size) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) std::abort();
  zip_source_t* source = zip_source_buffer(archive, data, size, 0);
  const zip_int64_t index = zip_file_add(archive, entryName, source, ZIP_FL_ENC_UTF_8);
  if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0 ||
      zip_close(archive) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  static const zv::test::TempDir folder;
  const std::string path = folder / "package.zva";
  if (selector % 4 == 0) folder.write("package.zva", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  else writePackage(path, kEntryNames[selector % 4 - 1], data + 1, size - 1);

  constexpr zv::sim::ArrayDetail kDetails[] = {zv::sim::ArrayDetail::Preview, zv::sim::ArrayDetail::Full,
                                               zv::sim::ArrayDetail::Counts};
  try {
    const nlohmann::json content = zv::sim::decodeZva(path, kDetails[(selector >> 2) % 3]);
    content.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const zv::sim::ZvaError&) {
  }
  return 0;
}
