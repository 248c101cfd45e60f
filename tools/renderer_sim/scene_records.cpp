/*
 * Decodes material, instance and mesh records from a `WireReader` and turns them into JSON. The
 * readers take the fields in the order they lie on the wire, so their statements must not be
 * reordered; the `toJson` functions then work on the decoded structs alone.
 */
#include "scene_records.h"

#include <algorithm>

namespace zv::sim {

MaterialRecord readMaterialRecord(WireReader& reader) {
  MaterialRecord material;
  material.name = reader.readText();
  material.xml = reader.readText();
  return material;
}

InstanceRecord readInstanceRecord(WireReader& reader) {
  InstanceRecord instance;
  instance.mesh = reader.readText();
  instance.material = reader.readText();
  instance.matrix = reader.readMatrix();
  return instance;
}

// The arrays are read independently of each other, so a record is taken whether or not their
// lengths agree.
MeshRecord readMeshRecord(WireReader& reader) {
  MeshRecord mesh;
  mesh.name = reader.readText();
  mesh.positions = reader.readFloatArray();
  mesh.normals = reader.readFloatArray();
  mesh.uvs = reader.readFloatArray();
  mesh.extra = reader.readByteArray();
  mesh.indices = reader.readInt32Array();
  return mesh;
}

nlohmann::json toJson(const MaterialRecord& material) { return {{"name", material.name}, {"xml", material.xml}}; }

nlohmann::json toJson(const InstanceRecord& instance) {
  return {{"mesh", instance.mesh}, {"material", instance.material}, {"matrix", instance.matrix}};
}

namespace {

template <typename T>
nlohmann::json firstValues(const std::vector<T>& values) {
  // The smaller of the two lengths bounds the copy: 10 values give the first 6, 4 values give all
  // 4, and none give [].
  return std::vector<T>(values.begin(), values.begin() + static_cast<ptrdiff_t>(std::min(values.size(), previewLength)));
}

// Adds one array under `name` and its count under `countName`, as `detail` asks.
template <typename T>
void addArray(nlohmann::json& out, const char* name, const char* countName, const std::vector<T>& values,
              ArrayDetail detail) {
  if (detail != ArrayDetail::Full) out[countName] = values.size();
  if (detail == ArrayDetail::Full) out[name] = values;
  if (detail == ArrayDetail::Preview) out[name] = firstValues(values);
}

}  // namespace

nlohmann::json toJson(const MeshRecord& mesh, ArrayDetail detail) {
  nlohmann::json out = {{"name", mesh.name}, {"extraCount", mesh.extra.size()}};
  addArray(out, "positions", "positionCount", mesh.positions, detail);
  addArray(out, "normals", "normalCount", mesh.normals, detail);
  addArray(out, "uvs", "uvCount", mesh.uvs, detail);
  addArray(out, "indices", "indexCount", mesh.indices, detail);
  return out;
}

std::optional<nlohmann::json> parseJsonText(const std::string& text) {
  // The `false` turns exceptions off, so bad text comes back as a discarded value. The text `null`
  // is valid JSON and returns a JSON null, not an empty optional.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace zv::sim
