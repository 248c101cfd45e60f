// Reads a ".zva" package (a zip archive) the way the renderer opens it, and describes its
// content as JSON:
//
//   {"entries": [{"name", "size", "compressedSize", "method": "stored"|"deflate"|"method <n>"}],
//    "1.zvmesh": <zvmesh_decoder.h's JSON>,  "zvmaterial.xml": "<text>",  "info.json": <parsed>}
//
// The three known entries appear only when the archive holds them; every entry is listed.
// Any thread.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "scene_records.h"

namespace zv::sim {

// The archive cannot be opened or read, an entry is corrupt or too large, or a known entry is
// malformed; the text says which.
class ZvaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Entries larger than this are refused rather than read into memory.
inline constexpr uint64_t maxZvaEntrySize = uint64_t{1} << 30;

// `meshDetail` decides how much of each mesh's arrays is shown.
nlohmann::json decodeZva(const std::string& path, ArrayDetail meshDetail = ArrayDetail::Preview);

}  // namespace zv::sim
