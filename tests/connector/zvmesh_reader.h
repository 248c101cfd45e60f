// An independent reader of the package mesh file, written from its byte layout, for tests:
//   int32 format, wide header JSON, int32 n + n x (wide name, wide XML),
//   int32 n + n x (wide mesh, wide material, 16 floats),
//   int32 n + n x (wide name, floats positions, floats normals, floats uvs, bytes extra, int32s indices)
// Every read is bounds-checked: a truncated or malformed file throws std::runtime_error.
// Kept apart from the renderer stand-in's decoder on purpose: the connector's unit tests link no
// stand-in code, and texts are compared as the UTF-16 units the connector wrote, not as UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv::test {

struct DecodedMaterial {
  std::u16string name;
  std::u16string xml;
};

struct DecodedInstance {
  std::u16string mesh;
  std::u16string material;
  std::array<float, 16> matrix{};
};

struct DecodedMesh {
  std::u16string name;
  std::vector<float> positions, normals, uvs;
  std::vector<uint8_t> extraBytes;
  std::vector<int32_t> indices;
};

struct DecodedBundle {
  int32_t formatVersion = 0;
  std::u16string header;
  std::vector<DecodedMaterial> materials;
  std::vector<DecodedInstance> instances;
  std::vector<DecodedMesh> meshes;
};

class StreamReader {
 public:
  explicit StreamReader(const std::string& bytes) : bytes_(bytes) {}

  void take(void* out, size_t size) {
    if (size > bytes_.size() - offset_) throw std::runtime_error("truncated at byte " + std::to_string(offset_));
    if (size != 0) std::memcpy(out, bytes_.data() + offset_, size);
    offset_ += size;
  }
  int32_t int32() {
    int32_t value;
    take(&value, sizeof value);
    return value;
  }
  size_t count(size_t elementSize) {
    const int32_t n = int32();
    if (n < 0 || static_cast<size_t>(n) > (bytes_.size() - offset_) / elementSize) throw std::runtime_error("bad count");
    return static_cast<size_t>(n);
  }
  std::u16string wide() {
    std::u16string text(count(2), u'\0');
    take(text.data(), text.size() * 2);
    return text;
  }
  template <typename T>
  std::vector<T> array() {
    std::vector<T> values(count(sizeof(T)));
    take(values.data(), values.size() * sizeof(T));
    return values;
  }
  bool atEnd() const { return offset_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t offset_ = 0;
};

inline DecodedBundle decodeZvmesh(const std::string& bytes) {
  StreamReader in(bytes);
  DecodedBundle bundle;
  bundle.formatVersion = in.int32();
  bundle.header = in.wide();
  for (size_t n = in.count(8); n > 0; --n) bundle.materials.push_back({in.wide(), in.wide()});
  for (size_t n = in.count(72); n > 0; --n) {
    DecodedInstance instance{in.wide(), in.wide(), {}};
    in.take(instance.matrix.data(), sizeof instance.matrix);
    bundle.instances.push_back(instance);
  }
  for (size_t n = in.count(24); n > 0; --n) {
    DecodedMesh mesh;
    mesh.name = in.wide();
    mesh.positions = in.array<float>();
    mesh.normals = in.array<float>();
    mesh.uvs = in.array<float>();
    mesh.extraBytes = in.array<uint8_t>();
    mesh.indices = in.array<int32_t>();
    bundle.meshes.push_back(std::move(mesh));
  }
  if (!in.atEnd()) throw std::runtime_error("trailing bytes");
  return bundle;
}

}  // namespace zv::test
