// Mirroring: a reflected copy of the mesh across a plane, sharing the points that lie on it.
// Points off the plane are copied and reflected; the copied faces list their corners in reverse
// order; per-point arrays grow with the copied points and per-corner ones with the copied faces
// (each face's values in reverse corner order). Normals, tangents, velocities and blend-shape
// deltas are reflected; a tangent's handedness w is negated, since the copy keeps its uvs and so
// runs them the other way round its normal; uvs, colours and weights are copied as they are.
#include "mesh/refine/array_edits.h"
#include "mesh/refine/steps.h"

#include "geometry/vector_math.h"
#include "memory/debug_print.h"
#include "simd/vector_ops.h"

#include <cmath>
#include <optional>

namespace ms {
namespace refine {
namespace {

constexpr float kPlaneEpsilon = 0.0001f;

// The reflection of one mirror step across the plane dot(q, n) = d of the mirror space: the
// object's own space, or with flags bit 19 the space of `mirror_basis` (q = p * basis), where
// points are classified as well as reflected. In object space that reflection is the affine map
// M = basis * R * basis^-1 (row vectors), R being q - 2 (dot(q, n) - d) n; directions take its
// linear part, normals its inverse transpose (M is its own inverse: the transpose).
class Reflection {
 public:
  Reflection(const mu::float3& n, float d, const mu::float4x4* basis) : n_(n), d_(d) {
    if (!basis) return;
    mu::float4x4 r = kIdentity4x4;
    const float nv[3] = {n.x, n.y, n.z};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) r[4 * row + col] -= 2 * nv[row] * nv[col];
      r[12 + row] = 2 * d * nv[row];
    }
    basis_ = *basis;
    inObject_ = multiply(multiply(*basis, r), mu::invertAffine(*basis));
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) normalMap_[4 * row + col] = inObject_[4 * col + row];
    }
  }

  // Signed distance of p from the plane, in the mirror space.
  float distance(const mu::float3& p) const {
    const mu::float3 q = basis_ ? transform(*basis_, p) : p;
    return q.x * n_.x + q.y * n_.y + q.z * n_.z - d_;
  }
  void points(mu::float3* p, std::uint64_t count) const {
    if (!basis_) return mu::mirrorPoints(p, count, n_, d_);
    mu::transformPoints(inObject_, p, p, static_cast<std::uint32_t>(count));
  }

  // The values of an attribute's copied part, as their role says.
  void apply(Role role, mu::float3* v, std::uint64_t count) const {
    if (role == Role::Normal || role == Role::NormalDelta) {
      normals(v, count, role == Role::Normal);
    } else {
      vectors(v, count);
    }
  }
  void apply(Role role, mu::float4* t, std::uint64_t count) const {
    if (role == Role::Tangent) tangents(t, count);
  }
  template <class T>
  void apply(Role, T*, std::uint64_t) const {}

 private:
  void vectors(mu::float3* v, std::uint64_t count) const {
    if (!basis_) return mu::mirrorVectors(v, count, n_);
    mu::transformVectors(inObject_, v, v, static_cast<std::uint32_t>(count));
  }
  // Normals (or their deltas, not `unit`); unit normals stay unit through a skewed basis.
  void normals(mu::float3* v, std::uint64_t count, bool unit) const {
    if (!basis_) return mu::mirrorVectors(v, count, n_);
    mu::transformVectors(normalMap_, v, v, static_cast<std::uint32_t>(count));
    if (unit) mu::normalizeFloat3(v, static_cast<std::uint32_t>(count));
  }
  void tangents(mu::float4* t, std::uint64_t count) const {
    if (!basis_) mu::mirrorTangents(t, count, n_);
    for (std::uint64_t i = 0; i < count; ++i) {
      if (basis_) {
        const mu::float3 v = transform(inObject_, {t[i].x, t[i].y, t[i].z}, 0);
        t[i] = {v.x, v.y, v.z, t[i].w};
      }
      t[i].w = -t[i].w;
    }
  }

  static mu::float3 transform(const mu::float4x4& m, const mu::float3& p, float w = 1) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12] * w,
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13] * w,
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14] * w};
  }
  static mu::float4x4 multiply(const mu::float4x4& a, const mu::float4x4& b) {
    mu::float4x4 out{};
    for (int row = 0; row < 4; ++row) {
      for (int col = 0; col < 4; ++col) {
        for (int k = 0; k < 4; ++k) out[4 * row + col] += a[4 * row + k] * b[4 * k + col];
      }
    }
    return out;
  }

  mu::float3 n_;
  float d_;
  std::optional<mu::float4x4> basis_;
  mu::float4x4 inObject_{};
  mu::float4x4 normalMap_ = kIdentity4x4;
};

}  // namespace

void mirrorMesh(Mesh& m, RefineLayout& layout, const mu::float3& n, float d) {
  const std::uint64_t pointCount = m.points.size();
  const std::uint64_t indexCount = m.indices.size();
  const MeshRefineSettings& settings = m.refine_settings;
  const Reflection reflection(n, d,
                              (settings.flags & kMirrorBasis) ? &settings.mirror_basis : nullptr);
  // Point i keeps its index on the plane; off it, it gets the index of its copy.
  std::vector<std::int32_t> copyOf;
  std::vector<std::int32_t> newIndex(pointCount);
  const mu::float3* p = m.points.cdata();
  for (std::uint64_t i = 0; i < pointCount; ++i) {
    const bool onPlane = std::fabs(reflection.distance(p[i])) < kPlaneEpsilon;
    newIndex[i] = static_cast<std::int32_t>(onPlane ? i : pointCount + copyOf.size());
    if (!onPlane) copyOf.push_back(static_cast<std::int32_t>(i));
  }
  if (pointCount + copyOf.size() > kMaxElements || 2 * indexCount > kMaxElements) {
    mu::debugPrint(
        "SceneSync warning: Mesh::refine(): mirroring would exceed 2147483647 "
        "elements; skipped\n");
    return;
  }

  const std::uint64_t start = appendCopies(m.points, copyOf);
  reflection.points(m.points.data() + start, copyOf.size());
  const std::span<const std::int32_t> faces = view(m.counts);
  const std::uint64_t appended = appendReversedFaces(m.indices, faces, 0);
  std::int32_t* idx = m.indices.data();
  for (std::uint64_t i = appended; i < m.indices.size(); ++i) idx[i] = newIndex[idx[i]];

  forEachAttribute(m, layout, [&](auto a) {
    std::uint64_t from = 0;
    if (a.spread == Spread::Point) {
      from = appendCopies(a.values, copyOf);
    } else if (a.spread == Spread::Corner) {
      from = appendReversedFaces(a.values, faces, 0);
    } else {
      return;
    }
    reflection.apply(a.role, a.values.data() + from, a.values.size() - from);
  });
  // Influences built before: the copies share their points' runs.
  if (layout.influences == Spread::Point) {
    appendCopies(m.influence_counts, copyOf);
    appendCopies(m.influence_offsets, copyOf);
  }
  for (const BoneLayout& bone : layout.bones) {
    if (bone.weights == Spread::Point) appendCopies(bone.bone->weights, copyOf);
  }
  if (layout.materialIds == Spread::Face) appendWhole(m.material_ids);
  appendWhole(m.counts);  // last: `faces` views the counts
}

}  // namespace refine

void Mesh::mirror(const mu::float3& n, float d) {
  refine::RefineLayout layout = refine::RefineLayout::bySize(*this);
  refine::mirrorMesh(*this, layout, n, d);
}

}  // namespace ms
