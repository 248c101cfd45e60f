// The file form of the sync stream, "1.zvmesh" inside a ".zva" package: one stream, counts
// before items, no acknowledgements and no instance paths.
//
//   int32 format version (11)
//   wide string header JSON
//   int32 material count, then that many material records
//   int32 instance count, then that many instance records
//   int32 mesh count (every mesh of the bundle, used or not), then that many mesh records
//
// Worked example, a bundle with no materials, instances or meshes and the header "{}":
//   0B 00 00 00 | 02 00 00 00 7B 00 7D 00 | 00 00 00 00 | 00 00 00 00 | 00 00 00 00
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene_records.h"

namespace zv::sim {

struct ZvmeshFile {
  int32_t formatVersion = 0;
  std::string headerText;
  std::vector<MaterialRecord> materials;
  std::vector<InstanceRecord> instances;
  std::vector<MeshRecord> meshes;
};

// Decodes the whole file; WireError when it is truncated, holds a negative count, or has bytes
// after its last mesh.
ZvmeshFile decodeZvmesh(std::span<const uint8_t> bytes);

// {"formatVersion", "header" (parsed; the text itself under "headerText" when it is not JSON),
//  "materials":[...], "instances":[...], "meshes":[...]} with mesh arrays as `detail` asks.
nlohmann::json toJson(const ZvmeshFile& file, ArrayDetail detail);

}  // namespace zv::sim
