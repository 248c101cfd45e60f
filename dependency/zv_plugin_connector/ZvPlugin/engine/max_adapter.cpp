// Each call's arrays are written straight into the group's mesh (reserved from the expected
// triangle count), reordered as they are written; finishing completes the arrays and moves them
// into the engine's bundle, so no array is copied on its way in.
#include "engine/max_adapter.h"

#include <array>
#include <cassert>
#include <cstring>

#include "os/parallel_for.h"

namespace Zv {
namespace {

// Vectors per chunk of the reordering loop: each costs three 4-byte moves, so chunks are long.
constexpr size_t vectorGrain = 4096;

// For each written slot, the source component it takes (0 = x, 1 = y, 2 = z).
using Permutation = std::array<size_t, 3>;

bool permutationOf(CoordOrder order, Permutation& permutation) {
  switch (order) {
    case CoordOrder::XZY: permutation = {0, 2, 1}; return true;
    case CoordOrder::YXZ: permutation = {1, 0, 2}; return true;
    case CoordOrder::YZX: permutation = {1, 2, 0}; return true;
    case CoordOrder::ZXY: permutation = {2, 0, 1}; return true;
    case CoordOrder::ZYX: permutation = {2, 1, 0}; return true;
  }
  return false;
}

// Two UV floats per vertex: the given ones, or zeros when none are given. UVs are never reordered.
void appendUvs(std::vector<float>& to, const float* uvs, size_t vertexCount) {
  if (uvs) {
    to.insert(to.end(), uvs, uvs + 2 * vertexCount);
  } else {
    to.resize(to.size() + 2 * vertexCount, 0.0f);
  }
}

// Indices 0 .. count-1 for unindexed triangles, each written once into reserved room.
std::vector<int32_t> consecutiveIndices(size_t count) {
  std::vector<int32_t> indices;
  indices.reserve(count);
  for (size_t i = 0; i < count; ++i) indices.push_back(static_cast<int32_t>(i));
  return indices;
}

}  // namespace

MaxAdapter::MaxAdapter(ZvSync& sync) : sync_(sync) {}

MaxAdapter::~MaxAdapter() = default;

void MaxAdapter::beginObjectWithCount(const std::u16string& name, const Matrix4& matrix, int32_t triangleCount,
                                      bool flag) {
  beginObject(name, matrix, flag);
  triangleHint_ = triangleCount;
}

void MaxAdapter::beginObject(const std::u16string& name, const Matrix4& matrix, bool /*flag*/) {
  openObject(name, matrix, u"");
}

void MaxAdapter::beginNamedObjectWithCount(const std::u16string& name, const Matrix4& matrix, int32_t triangleCount,
                                           const std::u16string& instanceName, bool flag) {
  beginNamedObject(name, matrix, instanceName, flag);
  triangleHint_ = triangleCount;
}

void MaxAdapter::beginNamedObject(const std::u16string& name, const Matrix4& matrix,
                                  const std::u16string& instanceName, bool /*flag*/) {
  openObject(name, matrix, instanceName);
}

void MaxAdapter::openObject(const std::u16string& name, const Matrix4& matrix, const std::u16string& instanceName) {
  if (name.empty()) return;
  objectMatrix_ = matrix;
  instanceName_ = instanceName;
  objectName_ = name;
  objectInstances_.try_emplace(name);
}

void MaxAdapter::finishObject() {
  // Without an open object the gathered meshes have no list to be remembered in, so instances
  // placed for them could never be withdrawn: they are dropped instead.
  if (!objectName_.empty()) {
    auto& recorded = objectInstances_[objectName_];
    for (auto& [key, mesh] : objectMeshes_) {
      buildMesh(*mesh);
      if (auto instance = sync_.placeInstance(*mesh, key, objectMatrix_, instanceName_)) {
        recorded.push_back(std::move(instance));
      }
    }
  }
  objectMeshes_.clear();
  objectName_.clear();
  instanceName_.clear();
  triangleHint_ = 0;
}

// Completes the mesh's arrays and hands them over to the bundle: the adapter drops its meshes
// when the object is finished, so the bundle takes the arrays rather than copies. The mesh keeps
// its name, by which its instance is placed.
void MaxAdapter::buildMesh(Mesh& mesh) {
  const size_t vertexCount = mesh.positions.size() / 3;
  if (mesh.normals.size() / 3 != vertexCount) mesh.normals = {};
  if (mesh.indices.empty()) mesh.indices = consecutiveIndices(vertexCount);
  // Room reserved from the triangle hint or left by growth stays with the bundle as long as the
  // mesh does; a copy would have been exact.
  mesh.positions.shrink_to_fit();
  mesh.normals.shrink_to_fit();
  mesh.uvs.shrink_to_fit();
  if (sync_.bundle().hasMesh(mesh.name)) {
    sync_.replaceMeshData(std::move(mesh));
  } else {
    sync_.storeMesh(std::move(mesh));
  }
}

void MaxAdapter::addTriangle(const std::u16string& key, const float* positions, const float* normals,
                             const float* uvs, CoordOrder order) {
  addMesh(key, 1, positions, normals, uvs, order);
}

void MaxAdapter::addMesh(const std::u16string& key, uint32_t triangleCount, const float* positions,
                         const float* normals, const float* uvs, CoordOrder order) {
  const size_t vertexCount = size_t{3} * triangleCount;
  Mesh& mesh = meshFor(key);
  appendReordered(mesh.positions, positions, vertexCount, order);
  appendReordered(mesh.normals, normals, vertexCount, order);
  appendUvs(mesh.uvs, uvs, vertexCount);
}

void MaxAdapter::addIndexedMesh(const std::u16string& key, uint32_t vertexCount, const float* positions,
                                const float* normals, const float* uvs, int32_t indexCount, const int32_t* indices,
                                CoordOrder order) {
  Mesh& mesh = meshFor(key);
  const int64_t offset = static_cast<int64_t>(mesh.positions.size() / 3);
  appendReordered(mesh.positions, positions, vertexCount, order);
  appendReordered(mesh.normals, normals, vertexCount, order);
  appendUvs(mesh.uvs, uvs, vertexCount);
  if (indices && indexCount > 0) {
    mesh.indices.reserve(mesh.indices.size() + static_cast<size_t>(indexCount));
    for (int32_t i = 0; i < indexCount; ++i) mesh.indices.push_back(static_cast<int32_t>(indices[i] + offset));
  }
}

// The array grows by the vectors' room (zero-filled) and the parallel reordering writes them
// straight from the caller's array into it; an order outside the enumeration appends them as given.
void MaxAdapter::appendReordered(std::vector<float>& to, const float* vectors, size_t count, CoordOrder order) {
  if (!vectors) return;
  Permutation permutation;
  if (!permutationOf(order, permutation)) {
    to.insert(to.end(), vectors, vectors + 3 * count);
    return;
  }
  const size_t start = to.size();
  to.resize(start + 3 * count);
  exchangeCoord({vectors, 3 * count}, std::span(to).subspan(start), count, order);
}

void MaxAdapter::addObjectCopy(const std::u16string& source, const std::u16string& target, const Matrix4& matrix,
                               int32_t /*unused*/) {
  placeCopies(source, target, matrix, u"/");
}

void MaxAdapter::copyObjectInstances(const std::u16string& source, const std::u16string& target,
                                     const Matrix4& matrix, const std::u16string& instanceName) {
  placeCopies(source, target, matrix, instanceName);
}

void MaxAdapter::placeCopies(const std::u16string& source, const std::u16string& target, const Matrix4& matrix,
                             const std::u16string& instanceName) {
  auto& copies = objectInstances_[target];
  const auto originals = objectInstances_.find(source);
  if (originals == objectInstances_.end()) return;
  // Only the instances present now: counting up to the size at the call keeps the loop finite
  // even if a caller breaks the rule that source and target differ.
  const size_t present = originals->second.size();
  for (size_t i = 0; i < present; ++i) {
    if (auto copy = sync_.copyInstance(*originals->second[i], matrix, instanceName)) copies.push_back(std::move(copy));
  }
}

void MaxAdapter::removeObject(const std::u16string& name) {
  const auto recorded = objectInstances_.find(name);
  if (recorded == objectInstances_.end()) return;
  for (const auto& instance : recorded->second) sync_.removedInstances.insert(instance.get());
  objectInstances_.erase(recorded);
}

Mesh& MaxAdapter::meshFor(const std::u16string& key) {
  auto& slot = objectMeshes_[key];
  if (!slot) {
    slot = std::make_shared<Mesh>();
    slot->name = meshName(key);
    if (triangleHint_ > 0) {
      // size_t arithmetic: nine floats per triangle of a hint near the int32 limit exceed 32 bits.
      const size_t triangles = static_cast<size_t>(triangleHint_);
      slot->positions.reserve(9 * triangles);
      slot->normals.reserve(9 * triangles);
      slot->uvs.reserve(6 * triangles);
    }
  }
  return *slot;
}

std::u16string MaxAdapter::meshName(const std::u16string& key) const {
  std::u16string name = objectName_;
  for (char16_t& unit : name) {
    if (unit == u'_') unit = u'@';
  }
  return name + u'_' + key;
}

void MaxAdapter::exchangeCoord(std::span<const float> source, std::span<float> destination, size_t count,
                               CoordOrder order) {
  Permutation permutation;
  if (!permutationOf(order, permutation)) return;
  assert(source.size() >= 3 * count && destination.size() >= 3 * count);
  const float* from = source.data();
  float* to = destination.data();
  // memcpy moves the 32-bit words without a float load, which could quiet a signalling NaN.
  zv::os::parallelFor(
      count,
      [&](size_t begin, size_t end) {
        for (size_t v = begin; v < end; ++v) {
          for (size_t slot = 0; slot < 3; ++slot) std::memcpy(&to[3 * v + slot], &from[3 * v + permutation[slot]], sizeof(float));
        }
      },
      vectorGrain);
}

}  // namespace Zv
