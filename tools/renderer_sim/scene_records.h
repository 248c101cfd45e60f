// The records of a scene as the plug-in sends them, decoded, and their JSON form in the record
// and in `decode-zva`'s output. The live data phase and the ".zvmesh" file share the material and
// instance records; a mesh arrives in blocks live and as one record in the file.
//
//   material   wide string name, wide string XML
//   instance   wide string mesh name, wide string material name, matrix (16 floats, row order)
//   mesh       (file form) wide string name, float array positions, float array normals,
//              float array uvs, byte array extra bytes, int32 array indices
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "wire_reader.h"

namespace zv::sim {

struct MaterialRecord {
  std::string name;
  std::string xml;
};

struct InstanceRecord {
  std::string mesh;
  std::string material;
  Matrix matrix{};
};

struct MeshRecord {
  std::string name;
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<float> uvs;
  std::vector<uint8_t> extra;
  std::vector<int32_t> indices;
};

MaterialRecord readMaterialRecord(WireReader& reader);
InstanceRecord readInstanceRecord(WireReader& reader);
MeshRecord readMeshRecord(WireReader& reader);

// How much of a mesh's arrays the JSON form carries.
enum class ArrayDetail {
  Full,     // every value: "positions", "normals", "uvs", "indices"
  Counts,   // only "positionCount", "normalCount", "uvCount", "indexCount"
  Preview,  // the counts and the first `previewLength` values of each array
};
inline constexpr size_t previewLength = 6;

// {"name","xml"}
nlohmann::json toJson(const MaterialRecord& material);
// {"mesh","material","matrix":[16 numbers]}
nlohmann::json toJson(const InstanceRecord& instance);
// {"name", arrays by `detail`, "extraCount"}
nlohmann::json toJson(const MeshRecord& mesh, ArrayDetail detail);

// A header or instance-paths text: its parsed JSON, or empty when it is not JSON.
std::optional<nlohmann::json> parseJsonText(const std::string& text);

}  // namespace zv::sim
