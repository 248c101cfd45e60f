// World-space transforms of points and normals, the two matrix tests that decide whether an
// instance can keep its matrix, and the merge of single-use meshes by material.
//
// The transforms write into a result sized before the loop, so each chunk of the parallel loop
// writes its own disjoint triples in place. The sums keep the order of the header's formulas;
// this file is built without floating-point contraction so no fused multiply-add changes them.
#include "engine/zv_model_utils.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>

#include "os/parallel_for.h"

namespace Zv {
namespace {

// Vectors per chunk: one vector costs a handful of multiply-adds, so a chunk must be long enough
// for the scheduling to vanish next to it, and short enough that a mesh of a few thousand
// vectors still spreads over the cores.
constexpr size_t vectorGrain = 2048;

constexpr float orthogonalityLimit = 1e-8f;
constexpr float shortestAxis = 0.001f;
constexpr float longestAxis = 100.0f;

using Vector3 = std::array<float, 3>;

Vector3 axis(const Matrix4& m, size_t row) { return {m[row * 4], m[row * 4 + 1], m[row * 4 + 2]}; }

float dot(const Vector3& a, const Vector3& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

float length(const Vector3& a) { return std::sqrt(dot(a, a)); }

// Runs `transform(in, out)` for every whole vector of `input`, in parallel chunks.
template <typename Transform>
std::vector<float> transformVectors(std::span<const float> input, const Transform& transform) {
  assert(input.size() % 3 == 0);
  std::vector<float> result(input.size());
  zv::os::parallelFor(
      input.size() / 3,
      [&](size_t begin, size_t end) {
        for (size_t v = begin; v < end; ++v) transform(&input[3 * v], &result[3 * v]);
      },
      vectorGrain);
  return result;
}

// det(A) * inverse(A)^T as a row-major 3x3, N0..N8.
std::array<float, 9> cofactorMatrix(const Matrix4& m) {
  return {m[5] * m[10] - m[6] * m[9], m[6] * m[8] - m[4] * m[10], m[4] * m[9] - m[5] * m[8],
          m[2] * m[9] - m[1] * m[10], m[0] * m[10] - m[2] * m[8], m[1] * m[8] - m[0] * m[9],
          m[1] * m[6] - m[2] * m[5],  m[2] * m[4] - m[0] * m[6],  m[0] * m[5] - m[1] * m[4]};
}

template <typename T>
void append(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// The instances of `bundle` whose mesh no other instance uses, grouped by material in the order
// the materials first appear.
std::vector<std::vector<std::shared_ptr<Instance>>> singleUseGroupsByMaterial(const SceneBundle& bundle) {
  std::unordered_map<const Mesh*, int> users;
  for (const auto& instance : bundle.instances) ++users[instance->mesh];

  std::vector<std::vector<std::shared_ptr<Instance>>> groups;
  std::unordered_map<const IZvMaterial*, size_t> groupOf;
  for (const auto& instance : bundle.instances) {
    if (users[instance->mesh] != 1) continue;
    const auto [slot, added] = groupOf.try_emplace(instance->material, groups.size());
    if (added) groups.emplace_back();
    groups[slot->second].push_back(instance);
  }
  return groups;
}

struct MergedArrays {
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<float> uvs;
  std::vector<uint8_t> extraBytes;
  std::vector<int32_t> indices;
};

// The group's geometry in world space, one mesh after the other; each mesh's indices are moved
// past the vertices before it.
MergedArrays mergeGeometry(const std::vector<std::shared_ptr<Instance>>& group) {
  MergedArrays merged;
  for (const auto& instance : group) {
    const Mesh& mesh = *instance->mesh;
    const int64_t offset = static_cast<int64_t>(merged.positions.size() / 3);
    // Exact comparison on purpose: only a matrix that changes nothing may be skipped (a NaN
    // element compares unequal and is transformed).
    if (instance->matrix == identityMatrix) {
      append(merged.positions, mesh.positions);
      append(merged.normals, mesh.normals);
    } else {
      append(merged.positions, ZvModelUtils::calcWorldVertex(mesh.positions, instance->matrix));
      append(merged.normals, ZvModelUtils::calcWorldNormal(mesh.normals, instance->matrix));
    }
    append(merged.uvs, mesh.uvs);
    append(merged.extraBytes, mesh.extraBytes);
    for (const int32_t index : mesh.indices) merged.indices.push_back(static_cast<int32_t>(index + offset));
  }
  return merged;
}

void mergeGroup(SceneBundle& bundle, const std::vector<std::shared_ptr<Instance>>& group) {
  const std::u16string materialName = group.front()->material->name();
  const std::u16string meshName = materialName + u"_zv_merged";
  if (!bundle.hasMesh(meshName)) {
    MergedArrays merged = mergeGeometry(group);
    // A refused merge keeps the group's instances: dropping them would lose their geometry.
    if (!bundle.addMesh(meshName, std::move(merged.positions), std::move(merged.normals), std::move(merged.uvs),
                        std::move(merged.extraBytes), std::move(merged.indices))) {
      return;
    }
  }
  if (!bundle.addInstance(meshName, materialName, identityMatrix, u"")) return;

  std::unordered_set<const Instance*> replaced;
  for (const auto& instance : group) replaced.insert(instance.get());
  bundle.removeInstances(replaced);
}

}  // namespace

std::vector<float> ZvModelUtils::calcWorldVertex(std::span<const float> positions, const Matrix4& m) {
  return transformVectors(positions, [&m](const float* in, float* out) {
    const float x = in[0], y = in[1], z = in[2];
    out[0] = ((x * m[0] + y * m[4]) + z * m[8]) + m[12];
    out[1] = ((x * m[1] + y * m[5]) + z * m[9]) + m[13];
    out[2] = ((x * m[2] + y * m[6]) + z * m[10]) + m[14];
  });
}

std::vector<float> ZvModelUtils::calcWorldNormal(std::span<const float> normals, const Matrix4& matrix) {
  const std::array<float, 9> n = cofactorMatrix(matrix);
  return transformVectors(normals, [&n](const float* in, float* out) {
    const float x = in[0], y = in[1], z = in[2];
    float tx = (x * n[0] + y * n[3]) + z * n[6];
    float ty = (x * n[1] + y * n[4]) + z * n[7];
    float tz = (x * n[2] + y * n[5]) + z * n[8];
    const float len = std::sqrt((tx * tx + ty * ty) + tz * tz);
    if (len != 0.0f) {
      tx /= len;
      ty /= len;
      tz /= len;
    }
    out[0] = tx;
    out[1] = ty;
    out[2] = tz;
  });
}

bool ZvModelUtils::hasOrthogonalAxes(const Matrix4& matrix) {
  const Vector3 ax = axis(matrix, 0), ay = axis(matrix, 1), az = axis(matrix, 2);
  return std::fabs(dot(ax, ay)) < orthogonalityLimit && std::fabs(dot(az, ax)) < orthogonalityLimit &&
         std::fabs(dot(az, ay)) < orthogonalityLimit;
}

bool ZvModelUtils::hasExtremeScale(const Matrix4& matrix) {
  for (size_t row = 0; row < 3; ++row) {
    const float len = length(axis(matrix, row));
    if (len < shortestAxis || len > longestAxis) return true;
  }
  return false;
}

void ZvModelUtils::mergeByMaterial(SceneBundle& bundle) {
  for (const auto& group : singleUseGroupsByMaterial(bundle)) {
    if (group.size() >= 2) mergeGroup(bundle, group);
  }
}

}  // namespace Zv
