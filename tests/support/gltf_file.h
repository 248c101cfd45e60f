// Small glTF files written by a test: one node at the origin per mesh, each mesh one primitive of
// triangles (positions, normals when given, 16-bit indices), the data in a binary buffer file
// beside the JSON. Any float may be written, NaN and infinities too.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace zv::test {

struct GltfMesh {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;  // none, or one per position
  std::vector<uint16_t> indices;              // three per triangle
};

// The buffer of a glTF file and, for each run of values put in it, a view and an accessor.
class GltfBuffer {
 public:
  // Appends `values` (little-endian, as on every machine this runs on), padded to four bytes, as
  // `count` elements of `type` ("VEC3", "SCALAR") of `componentType` (5126 float, 5123 uint16);
  // returns the accessor's index.
  template <typename Value>
  std::string add(const std::vector<Value>& values, size_t count, const char* type, int componentType) {
    const size_t offset = bytes_.size();
    const size_t size = values.size() * sizeof(Value);
    bytes_.resize(offset + size);
    if (size > 0) std::memcpy(bytes_.data() + offset, values.data(), size);
    bytes_.resize((bytes_.size() + 3) / 4 * 4, '\0');
    const std::string index = std::to_string(accessorCount_++);
    const std::string comma = index == "0" ? "" : ", ";
    views_ += comma + R"({"buffer": 0, "byteOffset": )" + std::to_string(offset) + R"(, "byteLength": )" +
              std::to_string(size) + "}";
    accessors_ += comma + R"({"bufferView": )" + index + R"(, "componentType": )" + std::to_string(componentType) +
                  R"(, "count": )" + std::to_string(count) + R"(, "type": ")" + type + "\"}";
    return index;
  }
  std::string add(const std::vector<std::array<float, 3>>& vectors) {
    std::vector<float> values;
    for (const auto& v : vectors) values.insert(values.end(), v.begin(), v.end());
    return add(values, vectors.size(), "VEC3", 5126);
  }

  const std::string& bytes() const { return bytes_; }
  const std::string& views() const { return views_; }
  const std::string& accessors() const { return accessors_; }

 private:
  std::string bytes_, views_, accessors_;
  size_t accessorCount_ = 0;
};

// Writes `name` (a .gltf file) and its buffer `name`.bin into `dir`; returns the glTF file's path.
// Node m is named "mesh<m>".
inline std::string writeGltf(const TempDir& dir, const std::string& name, const std::vector<GltfMesh>& meshes) {
  GltfBuffer buffer;
  std::string meshList, nodes, sceneNodes;
  for (size_t m = 0; m < meshes.size(); ++m) {
    const GltfMesh& mesh = meshes[m];
    std::string attributes = R"("POSITION": )" + buffer.add(mesh.positions);
    if (!mesh.normals.empty()) attributes += R"(, "NORMAL": )" + buffer.add(mesh.normals);
    const std::string indices = buffer.add(mesh.indices, mesh.indices.size(), "SCALAR", 5123);
    const std::string comma = m == 0 ? "" : ", ";
    meshList += comma + R"({"primitives": [{"attributes": {)" + attributes + R"(}, "indices": )" + indices + "}]}";
    nodes += comma + R"({"name": "mesh)" + std::to_string(m) + R"(", "mesh": )" + std::to_string(m) + "}";
    sceneNodes += comma + std::to_string(m);
  }
  dir.write(name + ".bin", buffer.bytes());
  return dir.write(name, R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [)" + sceneNodes +
                             R"(]}], "nodes": [)" + nodes + R"(], "meshes": [)" + meshList + R"(], "accessors": [)" +
                             buffer.accessors() + R"(], "bufferViews": [)" + buffer.views() +
                             R"(], "buffers": [{"byteLength": )" + std::to_string(buffer.bytes().size()) +
                             R"(, "uri": ")" + name + R"(.bin"}]})");
}

}  // namespace zv::test
