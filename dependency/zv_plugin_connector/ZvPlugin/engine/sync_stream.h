// The sync stream's records and texts, shared by the live data phase and the package mesh file.
//
// File form ("1.zvmesh"), everything through one sink, counts before items:
//   int32 format version (11)
//   wide string header JSON
//   int32 material count, then per material: wide string name, wide string XML
//   int32 instance count, then per instance: wide string mesh name, wide string material name, matrix
//   int32 mesh count (every mesh, used or not), then per mesh: wide string name, float array
//     positions, float array normals, float array uvs, byte array extra bytes, int32 array indices
// Materials and meshes come in the bundle's order, instances in vector order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene_bundle.h"
#include "engine/wire_encoding.h"

namespace Zv {

class ZvSync;

// The header JSON: the engine's header bag (with "model_file_path") plus "triangleCount",
// "textureFolder", "materialVersion" (1 for XML materials, 2 for property materials) and
// "dccPluginInfo".
std::u16string writeSceneHeader(const ZvSync& engine, uint64_t triangleCount);

// {"instance_paths":["<instance>/<material>", ...]} in instance order; "null" without instances.
std::u16string instancePathsJson(const SceneBundle& bundle);

// A material's name and XML, taken once per stream: a material builds its XML on every request.
struct MaterialText {
  std::u16string name;
  std::u16string xml;
};
std::vector<MaterialText> materialTexts(const SceneBundle& bundle);

// Per material: name, XML. No count.
void writeMaterialRecords(ByteSink& sink, const std::vector<MaterialText>& materials);
// Per instance: mesh name, material name, matrix. No count.
void writeInstanceRecords(ByteSink& sink, const SceneBundle& bundle);

// The whole file form above.
void writeBundle(const ZvSync& engine, ByteSink& sink);

}  // namespace Zv
