// Mesh refinement: the steps `refine` runs on a mesh as the adapter built it, in this order:
// check the input, flip uv0, bake transforms, mirror, bone influences, generate normals, make
// double-sided, then the no-split path (tangents, per-corner arrays dropped) or the split path
// (mu::MeshRefiner: one vertex per distinct set of corner values, splits, fans, submeshes by
// material, every attribute gathered anew), then finite normals and tangents and the settings
// reset to flags 1.
//
// The input check decides which arrays are per point, per corner or per face (refine/layout.h)
// and every later step reads and updates that layout; the steps are in refine/ (steps.h).
#include "mesh/mesh.h"

#include "geometry/mesh_algorithms.h"
#include "geometry/vector_math.h"
#include "memory/debug_print.h"
#include "mesh/refine/array_edits.h"
#include "mesh/refine/steps.h"
#include "simd/vector_ops.h"

#include <cmath>

namespace ms {
namespace refine {

void warnInvalid(const char* name) {
  mu::debugPrint("SceneSync warning: Mesh::refine(): invalid attribute (%s)\n", name);
}

void generateNormals(Mesh& m, RefineLayout& layout) {
  const std::uint32_t flags = m.refine_settings.flags;
  const bool flip = ((flags & kFlipFaces) != 0) != ((flags & kFlipNormals) != 0);
  const bool angle = (flags & kAngleNormals) != 0;
  Spread made = Spread::Point;
  if ((flags & kSmoothNormals) || (angle && m.refine_settings.smooth_angle >= 180.0f)) {
    if (!m.counts.empty()) {
      mu::generateSmoothNormals(m.normals, view(m.points), view(m.counts), view(m.indices), flip);
    } else {
      const auto pointCount = static_cast<std::uint32_t>(m.points.size());
      m.normals.resizeDiscard(pointCount);
      mu::computeNormals(m.normals.data(), m.points.cdata(), m.indices.cdata(),
                         static_cast<std::uint32_t>(m.indices.size() / 3), pointCount);
      // The triangles flipped give every normal negated, as with counts.
      if (flip) negateFrom(m.normals, 0);
    }
  } else if (angle && !(flags & kNoSplit)) {
    mu::generateAngleNormals(m.normals, view(m.points), view(m.counts), view(m.indices),
                             m.refine_settings.smooth_angle, flip);
    made = Spread::Corner;
  } else {
    return;
  }
  layout.normals = m.normals.empty() ? Spread::None : made;
}

void finishWithoutSplit(Mesh& m, RefineLayout& layout) {
  generateFanTangents(m, layout);
  forEachAttribute(m, layout, [](auto a) {
    if (a.spread != Spread::Corner) return;
    warnInvalid(a.name);
    a.drop();
  });
}

}  // namespace refine

namespace {

// What a normal or tangent that came out non-finite (a point no face uses, coincident corners)
// is sent as.
constexpr mu::float3 kFallbackNormal{0, 1, 0};
constexpr mu::float4 kFallbackTangent{1, 0, 0, 1};

bool finite(const mu::float3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool finite(const mu::float4& v) { return finite(mu::float3{v.x, v.y, v.z}) && std::isfinite(v.w); }

template <class T>
void replaceNonFinite(mu::AlignedArray<T>& values, const T& fallback) {
  const T* in = values.cdata();
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    if (!finite(in[i])) values[i] = fallback;  // writes only when needed: views stay views
  }
}

}  // namespace

void Mesh::refine() {
  using namespace refine;
  if (isLocked()) return;
  std::optional<RefineLayout> checked = checkInput(*this);
  if (!checked) return;
  RefineLayout& layout = *checked;

  const std::uint32_t flags = refine_settings.flags;
  if (flags & kFlipU) mu::flipU(m_uv[0].data(), m_uv[0].size());
  if (flags & kFlipV) mu::flipV(m_uv[0].data(), m_uv[0].size());
  if (flags & kBakeTransform) bakeTransform(refine_settings.bake_transform);
  if (flags & kBakeTransform2) bakeTransform(refine_settings.bake_transform2);
  if (flags & kMirrorX) mirrorMesh(*this, layout, {1, 0, 0}, 0);
  if (flags & kMirrorY) mirrorMesh(*this, layout, {0, 1, 0}, 0);
  if (flags & kMirrorZ) mirrorMesh(*this, layout, {0, 0, 1}, 0);
  buildInfluences(*this, layout);
  generateNormals(*this, layout);
  if (flags & kDoubleSided) doubleSides(*this, layout);
  if (flags & kNoSplit) {
    finishWithoutSplit(*this, layout);
  } else {
    refineSplit(*this, layout);
  }
  replaceNonFinite(normals, kFallbackNormal);
  replaceNonFinite(tangents, kFallbackTangent);

  refine_settings.reset();
  refine_settings.flags = kNoSplit;
  setupDataFlags();
}

void Mesh::bakeTransform(const mu::float4x4& m) {
  bool identity = true;
  for (int row = 0; row < 4; ++row) {
    const mu::float4 a{m[4 * row], m[4 * row + 1], m[4 * row + 2], m[4 * row + 3]};
    const float* e = &kIdentity4x4[4 * row];
    identity &= mu::nearEqualFloat4One(a, {e[0], e[1], e[2], e[3]}, 0.0001f);
  }
  if (identity) return;
  const auto n = [](const auto& a) { return static_cast<std::uint32_t>(a.size()); };
  mu::transformPoints(m, points.data(), points.data(), n(points));
  mu::transformVectors(m, normals.data(), normals.data(), n(normals));
  mu::normalizeFloat3(normals.data(), n(normals));
  mu::transformVectors(m, velocities.data(), velocities.data(), n(velocities));
}

}  // namespace ms
