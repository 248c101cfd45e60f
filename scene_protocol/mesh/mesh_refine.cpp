// Mesh refinement: the steps `refine` runs on a mesh as the adapter built it, in this order:
// check the input, flip uv0, bake transforms, mirror, bone influences, generate normals, make
// double-sided, then the no-split path (tangents, per-point size check) or the split path
// (mu::MeshRefiner: one vertex per distinct set of corner values, splits, fans, submeshes by
// material, every attribute gathered anew), then finite normals and tangents and the settings
// reset to flags 1.
//
// The algorithms index arrays by the mesh's own counts and indices without checks, so the input
// check runs first and repairs what would make them read out of bounds, by dropping data with a
// warning: counts that are negative or do not add up to the indices, or an index outside the
// points, drop the faces (counts, indices, material ids); material ids not one per face, and
// attributes neither per point nor per corner, are dropped. Faces of no corner go with their
// material ids. An index list without counts is a triangle list, given counts of 3 where a step
// walks faces. A mesh with an array of more than 2^31 - 1 elements is left as it is, and a mirror
// or double-siding that would grow one past that is skipped.
//
// An array of as many values as points is per point, in every step, also where the corners are
// as many; otherwise one of as many values as corners is per corner. Normals and tangents that
// refine itself makes per corner (angle normals, double-siding) stay per corner whatever their
// size (CornerLayout).
#include "mesh/mesh.h"

#include "geometry/mesh_algorithms.h"
#include "geometry/mesh_refiner.h"
#include "geometry/vector_math.h"
#include "memory/debug_print.h"
#include "simd/vector_ops.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

namespace ms {
namespace {

// `refine_settings.flags` bits that `refine` acts on.
constexpr std::uint32_t kNoSplit = 1u << 0;
constexpr std::uint32_t kUseSplitUnit = 1u << 1;
constexpr std::uint32_t kBakeTransform = 1u << 2;
constexpr std::uint32_t kBakeTransform2 = 1u << 3;
constexpr std::uint32_t kFlipFaces = 1u << 6;
constexpr std::uint32_t kFlipU = 1u << 7;
constexpr std::uint32_t kFlipV = 1u << 8;
constexpr std::uint32_t kSmoothNormals = 1u << 9;
constexpr std::uint32_t kAngleNormals = 1u << 10;
constexpr std::uint32_t kFlipNormals = 1u << 11;
constexpr std::uint32_t kTangents = 1u << 12;
constexpr std::uint32_t kMirrorX = 1u << 13;
constexpr std::uint32_t kMirrorY = 1u << 14;
constexpr std::uint32_t kMirrorZ = 1u << 15;
constexpr std::uint32_t kMirrorBasis = 1u << 19;
constexpr std::uint32_t kDoubleSided = 1u << 20;

constexpr std::uint64_t kMaxElements = 0x7fffffff;
constexpr float kPlaneEpsilon = 0.0001f;
// What a normal or tangent that came out non-finite (a point no face uses, coincident corners)
// is sent as.
constexpr mu::float3 kFallbackNormal{0, 1, 0};
constexpr mu::float4 kFallbackTangent{1, 0, 0, 1};

template <class T>
std::span<const T> view(const mu::AlignedArray<T>& a) {
  return {a.cdata(), a.size()};
}

void warnInvalid(const char* name) {
  mu::debugPrint("SceneSync warning: Mesh::refine(): invalid attribute (%s)\n", name);
}

// --- Growing arrays for mirrored and doubled faces ------------------------------------------

// Appends the values of the copied points; returns where the copies start.
template <class T>
std::uint64_t appendCopies(mu::AlignedArray<T>& values, const std::vector<std::int32_t>& copyOf) {
  const std::uint64_t start = values.size();
  values.resize(start + copyOf.size());
  T* v = values.data();
  for (std::size_t k = 0; k < copyOf.size(); ++k) v[start + k] = v[copyOf[k]];
  return start;
}

// Appends a copy of every value.
template <class T>
void appendWhole(mu::AlignedArray<T>& values) {
  const std::uint64_t n = values.size();
  values.resize(2 * n);
  std::copy_n(values.data(), n, values.data() + n);
}

// Appends, for each face of at least `minCorners` corners, its per-corner values in reverse
// corner order; returns where the appended values start.
template <class T>
std::uint64_t appendReversedFaces(mu::AlignedArray<T>& values, std::span<const std::int32_t> faces,
                                  std::int32_t minCorners) {
  const std::uint64_t start = values.size();
  std::uint64_t added = 0;
  for (const std::int32_t c : faces) added += c >= minCorners ? c : 0;
  values.resize(start + added);
  T* v = values.data();
  std::uint64_t o = 0, w = start;
  for (const std::int32_t c : faces) {
    for (std::int32_t j = 0; c >= minCorners && j < c; ++j) v[w++] = v[o + c - 1 - j];
    o += c;
  }
  return start;
}

// A mirrored copy's share of an attribute held per point (P values) or per corner (I values);
// where the appended part starts, or nothing for an array of another size.
template <class T>
std::optional<std::uint64_t> growMirrored(mu::AlignedArray<T>& values, std::uint64_t pointCount,
                                          std::uint64_t indexCount,
                                          const std::vector<std::int32_t>& copyOf,
                                          std::span<const std::int32_t> faces) {
  if (values.size() == pointCount) return appendCopies(values, copyOf);
  if (values.size() == indexCount) return appendReversedFaces(values, faces, 0);
  return std::nullopt;
}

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
    if (!basis_) return mu::mirrorTangents(t, count, n_);
    for (std::uint64_t i = 0; i < count; ++i) {
      const mu::float3 v = transform(inObject_, {t[i].x, t[i].y, t[i].z}, 0);
      t[i] = {v.x, v.y, v.z, t[i].w};
    }
  }

 private:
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

// A mirrored copy's share of a vector attribute: the appended part goes through `reflect`.
template <class T, class Reflect>
void growMirroredVectors(mu::AlignedArray<T>& values, std::uint64_t pointCount,
                         std::uint64_t indexCount, const std::vector<std::int32_t>& copyOf,
                         std::span<const std::int32_t> faces, Reflect reflect) {
  const auto start = growMirrored(values, pointCount, indexCount, copyOf, faces);
  if (start) reflect(values.data() + *start, values.size() - *start);
}

// One rule for every step: an array of as many values as points is per point, else one of as
// many values as corners is per corner.
bool perCorner(std::uint64_t size, std::uint64_t pointCount, std::uint64_t indexCount) {
  return size != 0 && size != pointCount && size == indexCount;
}

// Which of the normals and tangents are per corner. Where refine makes them per corner itself
// (angle normals; double-siding turns per-point ones per corner) it knows, also when the corners
// happen to be as many as the points and the size alone would say per point.
struct CornerLayout {
  bool normals = false;
  bool tangents = false;

  static CornerLayout bySize(const Mesh& m) {
    const std::uint64_t p = m.points.size(), i = m.indices.size();
    return {perCorner(m.normals.size(), p, i), perCorner(m.tangents.size(), p, i)};
  }
};

// --- Input check ------------------------------------------------------------------------------

void dropFaces(Mesh& m) {
  m.counts.resizeDiscard(0);
  m.indices.resizeDiscard(0);
  m.material_ids.resizeDiscard(0);
}

// Faces of no corner hold nothing, but the refiner numbers material ids by the faces it keeps:
// they go with their ids, so every later face keeps its own material.
void dropEmptyFaces(Mesh& m) {
  const bool withIds = !m.material_ids.empty();
  std::uint64_t kept = 0;
  for (std::uint64_t f = 0; f < m.counts.size(); ++f) {
    if (m.counts.cdata()[f] == 0) continue;
    if (kept != f) {
      m.counts[kept] = m.counts.cdata()[f];
      if (withIds) m.material_ids[kept] = m.material_ids.cdata()[f];
    }
    ++kept;
  }
  if (kept == m.counts.size()) return;
  m.counts.resize(kept);
  if (withIds) m.material_ids.resize(kept);
}

void checkTopology(Mesh& m) {
  std::uint64_t sum = 0;
  bool negative = false;
  for (const std::int32_t c : m.counts) {
    negative |= c < 0;
    sum += static_cast<std::uint64_t>(std::max(c, 0));
  }
  if (!m.counts.empty() && (negative || sum != m.indices.size())) {
    mu::debugPrint(
        "SceneSync warning: Mesh::refine(): invalid counts (not adding up to the %llu "
        "indices); faces dropped\n",
        static_cast<unsigned long long>(m.indices.size()));
    dropFaces(m);
    return;
  }
  const std::uint64_t pointCount = m.points.size();
  for (const std::int32_t v : m.indices) {
    if (v < 0 || static_cast<std::uint64_t>(v) >= pointCount) {
      mu::debugPrint(
          "SceneSync warning: Mesh::refine(): invalid index %d (%llu points); faces "
          "dropped\n",
          v, static_cast<unsigned long long>(pointCount));
      dropFaces(m);
      return;
    }
  }
  if (!m.material_ids.empty() && m.material_ids.size() != m.counts.size()) {
    warnInvalid("material_ids");
    m.material_ids.resizeDiscard(0);
  }
  dropEmptyFaces(m);
}

// An index list without counts is a triangle list (as the normals step and the tangents read
// it); the steps that walk faces get counts of 3 for it. Indices past the last whole triangle
// are dropped.
void giveTriangleCounts(Mesh& m) {
  const std::uint64_t indexCount = m.indices.size();
  if (!m.counts.empty() || indexCount == 0) return;
  const std::uint64_t stray = indexCount % 3;
  if (stray != 0) {
    mu::debugPrint(
        "SceneSync warning: Mesh::refine(): %llu indices without counts are no whole triangles; "
        "the last %llu dropped\n",
        static_cast<unsigned long long>(indexCount), static_cast<unsigned long long>(stray));
    m.indices.resize(indexCount - stray);
  }
  m.counts.resizeDiscard(indexCount / 3);
  std::fill_n(m.counts.data(), indexCount / 3, 3);
}

// Drops `values` unless it is empty or holds one value per point or (when allowed) per corner.
template <class T>
void checkSize(mu::AlignedArray<T>& values, const Mesh& m, bool perCornerAllowed,
               const char* name) {
  const std::uint64_t n = values.size();
  if (n == 0 || n == m.points.size() || (perCornerAllowed && n == m.indices.size())) return;
  warnInvalid(name);
  values.resizeDiscard(0);
}

void checkAttributeSizes(Mesh& m) {
  checkSize(m.normals, m, true, "normals");
  checkSize(m.tangents, m, true, "tangents");
  for (auto& uv : m.m_uv) checkSize(uv, m, true, "m_uv[i]");
  checkSize(m.colors, m, true, "colors");
  checkSize(m.velocities, m, false, "velocities");
  checkSize(m.skin_weights4, m, false, "skin_weights4");
  for (const auto& shape : m.blend_shapes) {
    for (const auto& frame : shape ? shape->frames : BlendShapeFrameList{}) {
      if (!frame) continue;
      checkSize(frame->points, m, false, "bs_frame.points");
      checkSize(frame->normals, m, true, "bs_frame.normals");
      checkSize(frame->tangents, m, true, "bs_frame.tangents");
    }
  }
}

// Runs of the variable influences inside `influences`, one count and offset per point.
void checkInfluences(Mesh& m) {
  const std::uint64_t pointCount = m.points.size();
  bool valid = m.influence_counts.size() == pointCount && m.influence_offsets.size() == pointCount;
  for (std::uint64_t i = 0; valid && i < pointCount; ++i) {
    const std::int64_t end = std::int64_t{m.influence_offsets[i]} + m.influence_counts[i];
    valid = m.influence_offsets[i] >= 0 && static_cast<std::uint64_t>(end) <= m.influences.size();
  }
  if (valid || (m.influences.empty() && m.influence_counts.empty() && m.influence_offsets.empty()))
    return;
  warnInvalid("influences");
  m.influences.resizeDiscard(0);
  m.influence_counts.resizeDiscard(0);
  m.influence_offsets.resizeDiscard(0);
}

std::uint64_t largestArray(const Mesh& m) {
  std::uint64_t n = std::max({m.points.size(), m.normals.size(), m.tangents.size(), m.colors.size(),
                              m.velocities.size(), m.counts.size(), m.indices.size(),
                              m.material_ids.size(), m.influences.size()});
  for (const auto& uv : m.m_uv) n = std::max(n, uv.size());
  for (const auto& bone : m.bones) n = std::max(n, bone ? bone->weights.size() : 0);
  for (const auto& shape : m.blend_shapes) {
    for (const auto& frame : shape ? shape->frames : BlendShapeFrameList{}) {
      if (frame)
        n = std::max({n, frame->points.size(), frame->normals.size(), frame->tangents.size()});
    }
  }
  return n;
}

// --- Influences -------------------------------------------------------------------------------

// A bone without a weight for the point counts as weight 0 there.
float weightAt(const BoneData& bone, std::uint64_t point) {
  return point < bone.weights.size() ? bone.weights[point] : 0.0f;
}

bool heavierFirst(const BoneInfluence& a, const BoneInfluence& b) { return a.weight > b.weight; }

void normalizeInfluences(BoneInfluence* run, std::uint64_t count) {
  float sum = 0;
  for (std::uint64_t k = 0; k < count; ++k) sum += run[k].weight;
  if (sum == 0) return;
  for (std::uint64_t k = 0; k < count; ++k) run[k].weight /= sum;
}

// --- Normals, split path, finishing -----------------------------------------------------------

// Returns whether the normals it made are per corner (angle normals).
bool generateNormals(Mesh& m) {
  const std::uint32_t flags = m.refine_settings.flags;
  const bool flip = ((flags & kFlipFaces) != 0) != ((flags & kFlipNormals) != 0);
  const bool angle = (flags & kAngleNormals) != 0;
  if ((flags & kSmoothNormals) || (angle && m.refine_settings.smooth_angle >= 180.0f)) {
    if (!m.counts.empty()) {
      mu::generateSmoothNormals(m.normals, view(m.points), view(m.counts), view(m.indices), flip);
    } else {
      const auto pointCount = static_cast<std::uint32_t>(m.points.size());
      m.normals.resizeDiscard(pointCount);
      mu::computeNormals(m.normals.data(), m.points.cdata(), m.indices.cdata(),
                         static_cast<std::uint32_t>(m.indices.size() / 3), pointCount);
    }
  } else if (angle && !(flags & kNoSplit)) {
    mu::generateAngleNormals(m.normals, view(m.points), view(m.counts), view(m.indices),
                             m.refine_settings.smooth_angle, flip);
    return true;
  }
  return false;
}

// Tangents are made with flags bit 12 from per-point normals and uv0.
bool makesTangents(const Mesh& m) {
  const std::uint64_t pointCount = m.points.size();
  return (m.refine_settings.flags & kTangents) && m.normals.size() == pointCount &&
         m.m_uv[0].size() == pointCount;
}

// Negates x, y and z of the values from `start` on (w of tangents stays).
template <class T>
void negateAppended(mu::AlignedArray<T>& values, std::uint64_t start) {
  T* v = values.data();
  for (std::uint64_t i = start; i < values.size(); ++i) {
    v[i].x = -v[i].x;
    v[i].y = -v[i].y;
    v[i].z = -v[i].z;
  }
}

// Double-siding with the normals' and tangents' layout given; returns their layout after it.
CornerLayout doubleSides(Mesh& m, CornerLayout layout) {
  const std::uint64_t pointCount = m.points.size();
  const std::uint64_t indexCount = m.indices.size();
  const std::uint64_t faceCount = m.counts.size();
  const std::span<const std::int32_t> faces = view(m.counts);
  std::uint64_t added = 0;
  for (const std::int32_t c : faces) added += c >= 3 ? c : 0;
  if (indexCount + added > kMaxElements) {
    mu::debugPrint(
        "SceneSync warning: Mesh::refine(): double-siding would exceed 2147483647 "
        "elements; skipped\n");
    return layout;
  }

  appendReversedFaces(m.indices, faces, 3);
  if (m.material_ids.size() == faceCount) {
    std::vector<std::int32_t> doubled;
    for (std::uint64_t f = 0; f < faceCount; ++f) {
      if (faces[f] >= 3) doubled.push_back(f);
    }
    appendCopies(m.material_ids, doubled);
  }
  // The appended faces look the other way: their normals and tangents are negated, whether
  // they were per corner or per point (turned per corner here).
  const auto doubleVectors = [&](auto& values, bool& cornerwise) {
    if (cornerwise) {
      negateAppended(values, appendReversedFaces(values, faces, 3));
    } else if (values.size() == pointCount && pointCount != 0) {
      std::remove_reference_t<decltype(values)> perCorner;
      perCorner.resizeDiscard(m.indices.size());
      for (std::uint64_t i = 0; i < m.indices.size(); ++i)
        perCorner[i] = values.cdata()[m.indices.cdata()[i]];
      values = std::move(perCorner);
      negateAppended(values, indexCount);
      cornerwise = true;
    }
  };
  doubleVectors(m.normals, layout.normals);
  doubleVectors(m.tangents, layout.tangents);
  for (auto& uv : m.m_uv) {
    if (perCorner(uv.size(), pointCount, indexCount)) appendReversedFaces(uv, faces, 3);
  }
  if (perCorner(m.colors.size(), pointCount, indexCount)) appendReversedFaces(m.colors, faces, 3);
  // Per-corner blend-shape deltas follow their corners like the normals; per-point ones stay.
  for (const auto& shape : m.blend_shapes) {
    for (const auto& frame : shape ? shape->frames : BlendShapeFrameList{}) {
      if (!frame) continue;
      for (auto* deltas : {&frame->normals, &frame->tangents}) {
        if (perCorner(deltas->size(), pointCount, indexCount))
          negateAppended(*deltas, appendReversedFaces(*deltas, faces, 3));
      }
    }
  }
  // Last: `faces` views the counts.
  for (std::uint64_t f = 0; f < faceCount; ++f) {
    if (m.counts.cdata()[f] >= 3) m.counts.push_back(m.counts.cdata()[f]);
  }
  return layout;
}

// values[i] becomes old values[map[i]]; an empty map (no vertex) leaves no value.
template <class T>
void gather(mu::AlignedArray<T>& values, const mu::OwnedArray<std::int32_t>& map) {
  if (values.empty()) return;
  mu::AlignedArray<T> gathered;
  gathered.resizeDiscard(map.size());
  T* out = gathered.data();
  const T* in = values.cdata();
  for (std::uint64_t i = 0; i < map.size(); ++i) out[i] = in[map[i]];
  values = std::move(gathered);
}

// A corner attribute handed to the refiner, with the index positions its vertices came from.
template <class T>
struct CornerAttribute {
  mu::OwnedArray<T> values;
  mu::OwnedArray<std::int32_t> sources;
  bool attached = false;

  void attach(mu::MeshRefiner& refiner, const mu::AlignedArray<T>& input, bool cornerwise) {
    attached = cornerwise;
    if (attached) refiner.addExpandedAttribute(view(input), values, sources);
  }
  // The values the refiner kept for the vertices (per-corner input), else the old values at the
  // vertices' source points. Copied in order into the array's own storage.
  void gatherInto(mu::AlignedArray<T>& input, const mu::OwnedArray<std::int32_t>& newToOld) const {
    if (attached) {
      input.assign(values.data(), values.size());
    } else {
      gather(input, newToOld);
    }
  }
};

void gatherInfluences(Mesh& m, std::uint64_t pointCount,
                      const mu::OwnedArray<std::int32_t>& newToOld) {
  if (m.influence_counts.size() != pointCount || m.influence_offsets.size() != pointCount) return;
  mu::AlignedArray<std::uint8_t> counts;
  mu::AlignedArray<std::int32_t> offsets;
  mu::AlignedArray<BoneInfluence> runs;
  counts.resizeDiscard(newToOld.size());
  offsets.resizeDiscard(newToOld.size());
  std::uint32_t total = 0;
  for (std::uint64_t i = 0; i < newToOld.size(); ++i) {
    const std::int32_t old = newToOld[i];
    counts[i] = m.influence_counts[old];
    offsets[i] = static_cast<std::int32_t>(total);
    for (std::uint8_t k = 0; k < counts[i]; ++k)
      runs.push_back(m.influences[m.influence_offsets[old] + k]);
    total += counts[i];
  }
  m.influence_counts = std::move(counts);
  m.influence_offsets = std::move(offsets);
  m.influences = std::move(runs);
  m.influence_total = total;
}

// The first corner of each new vertex: every face is kept, so the refiner's corner p is the
// mesh's corner p.
mu::OwnedArray<std::int32_t> firstCorners(const mu::MeshRefiner& refiner) {
  mu::OwnedArray<std::int32_t> corners;
  corners.resize(refiner.newPoints.size());
  std::fill(corners.begin(), corners.end(), -1);
  for (std::uint64_t p = 0; p < refiner.newIndices.size(); ++p) {
    std::int32_t& corner = corners[refiner.newIndices[p]];
    if (corner < 0) corner = static_cast<std::int32_t>(p);
  }
  return corners;
}

// Blend-shape frames in ascending weight, their per-point arrays gathered through the vertices'
// points and their per-corner ones through the vertices' first corners.
void gatherBlendShapes(Mesh& m, std::uint64_t pointCount, std::uint64_t indexCount,
                       const mu::MeshRefiner& refiner) {
  const mu::OwnedArray<std::int32_t>& newToOld = refiner.newToOldPoints;
  std::optional<mu::OwnedArray<std::int32_t>> corners;
  const auto gatherFrameArray = [&](auto& values) {
    if (values.size() == pointCount) {
      gather(values, newToOld);
    } else if (values.size() == indexCount) {
      if (!corners) corners = firstCorners(refiner);
      gather(values, *corners);
    }
  };
  for (const auto& shape : m.blend_shapes) {
    if (!shape) continue;
    std::stable_sort(shape->frames.begin(), shape->frames.end(), [](const auto& a, const auto& b) {
      return (a ? a->weight : 0.0f) < (b ? b->weight : 0.0f);
    });
    for (const auto& frame : shape->frames) {
      if (!frame) continue;
      gatherFrameArray(frame->points);
      gatherFrameArray(frame->normals);
      gatherFrameArray(frame->tangents);
    }
  }
}

// Tangents of the split's vertices from its triangles only: the submesh indices are local to
// each split, and a split's triangle submeshes come first and lie side by side.
void generateSplitTangents(Mesh& m, const mu::MeshRefiner& refiner) {
  const std::uint64_t pointCount = m.points.size();
  if (!makesTangents(m)) {
    m.tangents.resizeDiscard(0);  // the old ones belong to the old points
    return;
  }
  m.tangents.resizeDiscard(pointCount);
  for (const mu::MeshRefiner::Split& split : refiner.splits) {
    const std::int32_t first = split.vertexOffset;
    const std::int32_t* triangles = m.indices.cdata();
    if (split.triangleIndexCount > 0)
      triangles += refiner.submeshes[split.submeshOffset].indexOffset;
    mu::computeTangents(m.tangents.data() + first, m.points.cdata() + first,
                        m.m_uv[0].cdata() + first, m.normals.cdata() + first, triangles,
                        static_cast<std::uint32_t>(split.triangleIndexCount / 3),
                        static_cast<std::uint32_t>(split.vertexCount));
  }
}

void refineSplit(Mesh& m, CornerLayout layout) {
  const std::uint64_t pointCount = m.points.size();
  const std::uint64_t indexCount = m.indices.size();
  const MeshRefineSettings& settings = m.refine_settings;
  mu::MeshRefiner refiner;
  refiner.splitUnit = (settings.flags & kUseSplitUnit) ? settings.split_unit : 0x7fffffff;
  refiner.points = view(m.points);
  refiner.indices = view(m.indices);
  refiner.counts = view(m.counts);
  refiner.prepareConnection();

  CornerAttribute<mu::float3> normals;
  std::array<CornerAttribute<mu::float2>, Mesh::kUvCount> uvs;
  CornerAttribute<mu::float4> colors;
  normals.attach(refiner, m.normals, layout.normals);
  for (int i = 0; i < Mesh::kUvCount; ++i)
    uvs[i].attach(refiner, m.m_uv[i], perCorner(m.m_uv[i].size(), pointCount, indexCount));
  colors.attach(refiner, m.colors, perCorner(m.colors.size(), pointCount, indexCount));

  refiner.refine();
  refiner.triangulate((settings.flags & kFlipFaces) != 0);
  refiner.buildSubmeshes(view(m.material_ids), (m.mesh_flags & Mesh::kPackedMaterialIds) != 0);

  m.points.assign(refiner.newPoints.data(), refiner.newPoints.size());
  m.indices.assign(refiner.submeshIndices.data(), refiner.submeshIndices.size());
  m.submeshes.resizeDiscard(refiner.submeshes.size());
  for (std::size_t i = 0; i < refiner.submeshes.size(); ++i) {
    const mu::MeshRefiner::Submesh& s = refiner.submeshes[i];
    m.submeshes[i] = {s.indexCount, s.indexOffset, static_cast<std::int32_t>(s.topology),
                      s.materialId};
  }
  const mu::OwnedArray<std::int32_t>& newToOld = refiner.newToOldPoints;
  normals.gatherInto(m.normals, newToOld);
  for (int i = 0; i < Mesh::kUvCount; ++i) uvs[i].gatherInto(m.m_uv[i], newToOld);
  colors.gatherInto(m.colors, newToOld);

  generateSplitTangents(m, refiner);
  if (m.velocities.size() == pointCount) gather(m.velocities, newToOld);
  if (m.skin_weights4.size() == pointCount) gather(m.skin_weights4, newToOld);
  gatherInfluences(m, pointCount, newToOld);
  gatherBlendShapes(m, pointCount, indexCount, refiner);
  m.counts.resizeDiscard(0);
  m.material_ids.resizeDiscard(0);
}

// Per-corner normals of the point count are gone before the tangents are made.
void keepPerPointOnly(Mesh& m, bool tangentsPerCorner) {
  const std::uint64_t pointCount = m.points.size();
  auto check = [pointCount](auto& values, const char* name, bool cornerwise = false) {
    if (values.size() == 0 || (values.size() == pointCount && !cornerwise)) return;
    warnInvalid(name);
    values.resizeDiscard(0);
  };
  check(m.normals, "normals");
  check(m.tangents, "tangents", tangentsPerCorner);
  for (auto& uv : m.m_uv) check(uv, "m_uv[i]");
  check(m.colors, "colors");  // velocities are per point since the input check
  for (const auto& shape : m.blend_shapes) {
    for (const auto& frame : shape ? shape->frames : BlendShapeFrameList{}) {
      if (!frame) continue;
      check(frame->points, "bs_frame.points");
      check(frame->normals, "bs_frame.normals");
      check(frame->tangents, "bs_frame.tangents");
    }
  }
}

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
  if (isLocked()) return;
  if (largestArray(*this) > kMaxElements) {
    mu::debugPrint(
        "SceneSync warning: Mesh::refine(): more than 2147483647 elements; the mesh "
        "is left unrefined\n");
    return;
  }
  const std::uint32_t flags = refine_settings.flags;
  if (!(flags & kNoSplit) || (flags & (kMirrorX | kMirrorY | kMirrorZ | kDoubleSided)))
    giveTriangleCounts(*this);
  checkTopology(*this);
  checkAttributeSizes(*this);
  checkInfluences(*this);

  if (flags & kFlipU) mu::flipU(m_uv[0].data(), m_uv[0].size());
  if (flags & kFlipV) mu::flipV(m_uv[0].data(), m_uv[0].size());
  if (flags & kBakeTransform) bakeTransform(refine_settings.bake_transform);
  if (flags & kBakeTransform2) bakeTransform(refine_settings.bake_transform2);
  if (flags & kMirrorX) mirror({1, 0, 0}, 0);
  if (flags & kMirrorY) mirror({0, 1, 0}, 0);
  if (flags & kMirrorZ) mirror({0, 0, 1}, 0);
  if (!bones.empty()) {
    if (refine_settings.max_bone_influence == 4) {
      buildInfluences4();
    } else if (refine_settings.max_bone_influence == 255) {
      buildInfluencesVariable();
    } else {
      mu::debugPrint("SceneSync warning: Mesh::refine(): max_bone_influence is %d\n",
                     refine_settings.max_bone_influence);
      bones.clear();
      root_bone_path.clear();
    }
  }
  const bool angleNormals = generateNormals(*this);
  CornerLayout layout = CornerLayout::bySize(*this);
  layout.normals |= angleNormals;
  if (flags & kDoubleSided) layout = doubleSides(*this, layout);
  if (flags & kNoSplit) {
    if (layout.normals) {  // before the tangents read them as per point
      warnInvalid("normals");
      normals.resizeDiscard(0);
    }
    if (makesTangents(*this)) layout.tangents = false;
    generateTangents();
    keepPerPointOnly(*this, layout.tangents);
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
    identity &= mu::nearEqualFloat4One(a, {e[0], e[1], e[2], e[3]}, kPlaneEpsilon);
  }
  if (identity) return;
  const auto n = [](const auto& a) { return static_cast<std::uint32_t>(a.size()); };
  mu::transformPoints(m, points.data(), points.data(), n(points));
  mu::transformVectors(m, normals.data(), normals.data(), n(normals));
  mu::normalizeFloat3(normals.data(), n(normals));
  mu::transformVectors(m, velocities.data(), velocities.data(), n(velocities));
}

void Mesh::mirror(const mu::float3& n, float d) {
  const std::uint64_t pointCount = points.size();
  const std::uint64_t indexCount = indices.size();
  const Reflection reflection(
      n, d, (refine_settings.flags & kMirrorBasis) ? &refine_settings.mirror_basis : nullptr);
  std::vector<std::int32_t> copyOf;
  std::vector<std::int32_t> newIndex(pointCount);
  const mu::float3* p = points.cdata();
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

  const std::uint64_t start = appendCopies(points, copyOf);
  reflection.points(points.data() + start, copyOf.size());
  const std::span<const std::int32_t> faces = view(counts);
  const std::uint64_t appended = appendReversedFaces(indices, faces, 0);
  std::int32_t* idx = indices.data();
  for (std::uint64_t i = appended; i < indices.size(); ++i) idx[i] = newIndex[idx[i]];
  const auto unitNormals = [&](mu::float3* v, std::uint64_t n) { reflection.normals(v, n, true); };
  const auto normalDeltas = [&](mu::float3* v, std::uint64_t n) {
    reflection.normals(v, n, false);
  };
  const auto directions = [&](mu::float3* v, std::uint64_t n) { reflection.vectors(v, n); };
  growMirroredVectors(normals, pointCount, indexCount, copyOf, faces, unitNormals);
  growMirroredVectors(tangents, pointCount, indexCount, copyOf, faces,
                      [&](mu::float4* t, std::uint64_t n) { reflection.tangents(t, n); });
  for (auto& uv : m_uv) growMirrored(uv, pointCount, indexCount, copyOf, faces);
  growMirrored(colors, pointCount, indexCount, copyOf, faces);
  if (velocities.size() == pointCount) {
    const std::uint64_t from = appendCopies(velocities, copyOf);
    directions(velocities.data() + from, copyOf.size());
  }
  // Influences built before: the copies share their points' runs.
  if (skin_weights4.size() == pointCount) appendCopies(skin_weights4, copyOf);
  if (influence_counts.size() == pointCount && influence_offsets.size() == pointCount) {
    appendCopies(influence_counts, copyOf);
    appendCopies(influence_offsets, copyOf);
  }
  for (const auto& bone : bones) {
    if (bone && bone->weights.size() == pointCount) appendCopies(bone->weights, copyOf);
  }
  for (const auto& shape : blend_shapes) {
    for (const auto& frame : shape ? shape->frames : BlendShapeFrameList{}) {
      if (!frame) continue;
      if (!frame->points.empty() && frame->points.size() == pointCount) {
        const std::uint64_t from = appendCopies(frame->points, copyOf);
        directions(frame->points.data() + from, copyOf.size());
      }
      growMirroredVectors(frame->normals, pointCount, indexCount, copyOf, faces, normalDeltas);
      growMirroredVectors(frame->tangents, pointCount, indexCount, copyOf, faces, directions);
    }
  }
  appendWhole(material_ids);
  appendWhole(counts);  // last: `faces` views the counts
}

void Mesh::makeDoubleSided() { doubleSides(*this, CornerLayout::bySize(*this)); }

void Mesh::buildInfluences4() {
  const std::uint64_t pointCount = points.size();
  skin_weights4.resizeDiscard(pointCount);
  std::vector<BoneInfluence> pairs;
  for (std::uint64_t i = 0; i < pointCount; ++i) {
    pairs.clear();
    for (std::size_t b = 0; b < bones.size(); ++b) {
      const float w = bones[b] ? weightAt(*bones[b], i) : 0.0f;
      if (w > 0) pairs.push_back({w, static_cast<std::int32_t>(b)});
    }
    if (pairs.size() > 4) std::stable_sort(pairs.begin(), pairs.end(), heavierFirst);
    SkinWeights4 record;
    float sum = 0;
    for (std::size_t k = 0; k < std::min<std::size_t>(4, pairs.size()); ++k) {
      record.weight[k] = pairs[k].weight;
      record.bone[k] = pairs[k].bone;
      sum += pairs[k].weight;
    }
    for (float& w : record.weight) w = sum != 0 ? w / sum : w;
    skin_weights4[i] = record;
  }
}

void Mesh::buildInfluencesVariable() {
  constexpr std::uint32_t kMaxRun = 255;
  const std::uint64_t pointCount = points.size();
  const auto positive = [this](std::uint64_t i, auto&& visit) {
    std::uint32_t n = 0;
    for (std::size_t b = 0; b < bones.size() && n < kMaxRun; ++b) {
      const float w = bones[b] ? weightAt(*bones[b], i) : 0.0f;
      if (w > 0) visit(n++, BoneInfluence{w, static_cast<std::int32_t>(b)});
    }
    return n;
  };
  influence_counts.resizeDiscard(pointCount);
  influence_offsets.resizeDiscard(pointCount);
  std::int64_t total = 0;
  for (std::uint64_t i = 0; i < pointCount; ++i) {
    influence_counts[i] =
        static_cast<std::uint8_t>(positive(i, [](std::uint32_t, BoneInfluence) {}));
    influence_offsets[i] = static_cast<std::int32_t>(total);
    total += influence_counts[i];
  }
  influences.resizeDiscard(total);
  BoneInfluence* runs = influences.data();
  for (std::uint64_t i = 0; i < pointCount; ++i) {
    BoneInfluence* run = runs + influence_offsets[i];
    positive(i, [run](std::uint32_t k, BoneInfluence pair) { run[k] = pair; });
    normalizeInfluences(run, influence_counts[i]);
    std::stable_sort(run, run + influence_counts[i], heavierFirst);
  }
}

void Mesh::generateTangents() {
  if (!makesTangents(*this)) return;
  const std::uint64_t pointCount = points.size();
  // Polygons as fans, as the split path triangulates them; without counts a triangle list.
  std::vector<std::int32_t> fans;
  std::span<const std::int32_t> triangles = view(indices);
  if (!counts.empty()) {
    std::uint64_t o = 0;
    for (const std::int32_t c : counts) {
      for (std::int32_t j = 0; j + 2 < c; ++j)
        fans.insert(fans.end(),
                    {indices.cdata()[o], indices.cdata()[o + 1 + j], indices.cdata()[o + 2 + j]});
      o += static_cast<std::uint64_t>(std::max(c, 0));
    }
    triangles = fans;
  }
  tangents.resizeDiscard(pointCount);
  mu::computeTangents(tangents.data(), points.cdata(), m_uv[0].cdata(), normals.cdata(),
                      triangles.data(), static_cast<std::uint32_t>(triangles.size() / 3),
                      static_cast<std::uint32_t>(pointCount));
}

}  // namespace ms
