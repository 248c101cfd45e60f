// The input check of refine. The algorithms index arrays by the mesh's own counts and indices
// without checks, so it repairs first what would make them read out of bounds, by dropping data
// with a warning: counts that are negative or do not add up to the indices, or an index outside
// the points, drop the faces (counts, indices, material ids); material ids not one per face, and
// attributes neither per point nor per corner, are dropped. Faces of no corner go with their
// material ids. An index list without counts is a triangle list: indices past the last whole
// triangle go with their per-corner values, and the steps that walk faces get counts of 3.
#include "mesh/refine/steps.h"

#include "memory/debug_print.h"

#include <algorithm>

namespace ms::refine {
namespace {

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

// Indices of whole faces: all of them, or without counts those of the whole triangles.
std::uint64_t faceIndexCount(const Mesh& m) {
  return m.counts.empty() ? m.indices.size() - m.indices.size() % 3 : m.indices.size();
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
  const std::int32_t* indices = m.indices.cdata();
  for (std::uint64_t i = 0; i < faceIndexCount(m); ++i) {
    if (indices[i] < 0 || static_cast<std::uint64_t>(indices[i]) >= pointCount) {
      mu::debugPrint(
          "SceneSync warning: Mesh::refine(): invalid index %d (%llu points); faces "
          "dropped\n",
          indices[i], static_cast<unsigned long long>(pointCount));
      dropFaces(m);
      return;
    }
  }
  const std::uint64_t faceCount = m.counts.empty() ? m.indices.size() / 3 : m.counts.size();
  if (!m.material_ids.empty() && m.material_ids.size() != faceCount) {
    warnInvalid("material_ids");
    m.material_ids.resizeDiscard(0);
  }
  dropEmptyFaces(m);
}

// Attributes of a size the layout found no place for.
void dropUnplaced(Mesh& m, RefineLayout& layout) {
  forEachAttribute(m, layout, [](auto a) {
    if (a.spread != Spread::None || a.values.empty()) return;
    warnInvalid(a.name);
    a.drop();
  });
}

// Indices past the last whole triangle of a list without counts go, and with them their
// corners' values.
void trimStrayIndices(Mesh& m, RefineLayout& layout) {
  const std::uint64_t indexCount = m.indices.size();
  const std::uint64_t kept = faceIndexCount(m);
  if (kept == indexCount) return;
  mu::debugPrint(
      "SceneSync warning: Mesh::refine(): %llu indices without counts are no whole triangles; "
      "the last %llu dropped\n",
      static_cast<unsigned long long>(indexCount),
      static_cast<unsigned long long>(indexCount - kept));
  m.indices.resize(kept);
  forEachAttribute(m, layout, [&](auto a) {
    if (a.spread == Spread::Corner) a.values.resize(kept);
    if (a.values.empty()) a.spread = Spread::None;
  });
}

// The steps that walk faces (the split path, mirrors, double-siding) read a list without counts
// as triangles, as the normals step and the tangents do.
void giveTriangleCounts(Mesh& m) {
  const std::uint64_t faceCount = m.indices.size() / 3;
  if (!m.counts.empty() || faceCount == 0) return;
  m.counts.resizeDiscard(faceCount);
  std::fill_n(m.counts.data(), faceCount, 3);
}

bool walksFaces(std::uint32_t flags) {
  return !(flags & kNoSplit) || (flags & (kMirrorX | kMirrorY | kMirrorZ | kDoubleSided));
}

// Runs of the variable influences inside `influences`, one count and offset per point.
void checkInfluences(Mesh& m, RefineLayout& layout) {
  const std::uint64_t pointCount = m.points.size();
  bool valid = m.influence_counts.size() == pointCount && m.influence_offsets.size() == pointCount;
  for (std::uint64_t i = 0; valid && i < pointCount; ++i) {
    const std::int64_t end = std::int64_t{m.influence_offsets[i]} + m.influence_counts[i];
    valid = m.influence_offsets[i] >= 0 && static_cast<std::uint64_t>(end) <= m.influences.size();
  }
  const bool empty =
      m.influences.empty() && m.influence_counts.empty() && m.influence_offsets.empty();
  if (!valid && !empty) {
    warnInvalid("influences");
    m.influences.resizeDiscard(0);
    m.influence_counts.resizeDiscard(0);
    m.influence_offsets.resizeDiscard(0);
  }
  layout.influences = m.influence_counts.empty() ? Spread::None : Spread::Point;
}

}  // namespace

std::optional<RefineLayout> checkInput(Mesh& m) {
  if (largestArray(m) > kMaxElements) {
    mu::debugPrint(
        "SceneSync warning: Mesh::refine(): more than 2147483647 elements; the mesh "
        "is left unrefined\n");
    return std::nullopt;
  }
  checkTopology(m);
  RefineLayout layout = RefineLayout::bySize(m);
  dropUnplaced(m, layout);
  trimStrayIndices(m, layout);
  if (walksFaces(m.refine_settings.flags)) giveTriangleCounts(m);
  checkInfluences(m, layout);
  return layout;
}

}  // namespace ms::refine
