// Double-siding: every face of three or more corners gets a back face, the same corners in
// reverse order, with the face's material id. The back faces look the other way: their normals
// and tangents (and the blend-shape deltas of both) are turned, whether they were per corner or
// per point, which turns them per corner; per-corner uvs and colours follow their corners.
#include "mesh/refine/array_edits.h"
#include "mesh/refine/steps.h"

#include "memory/debug_print.h"

#include <type_traits>

namespace ms {
namespace refine {
namespace {

bool facesBack(Role role) {
  return role == Role::Normal || role == Role::Tangent || role == Role::NormalDelta ||
         role == Role::TangentDelta;
}

// Per-point values become per-corner ones over the whole index list.
template <class T>
void spreadOverCorners(mu::AlignedArray<T>& values, const mu::AlignedArray<std::int32_t>& indices) {
  mu::AlignedArray<T> corners;
  corners.resizeDiscard(indices.size());
  T* out = corners.data();
  for (std::uint64_t i = 0; i < indices.size(); ++i) out[i] = values.cdata()[indices.cdata()[i]];
  values = std::move(corners);
}

}  // namespace

void doubleSides(Mesh& m, RefineLayout& layout) {
  const std::uint64_t indexCount = m.indices.size();
  const std::uint64_t faceCount = m.counts.size();
  const std::span<const std::int32_t> faces = view(m.counts);
  std::uint64_t added = 0;
  for (const std::int32_t c : faces) added += c >= 3 ? c : 0;
  if (indexCount + added > kMaxElements) {
    mu::debugPrint(
        "SceneSync warning: Mesh::refine(): double-siding would exceed 2147483647 "
        "elements; skipped\n");
    return;
  }

  appendReversedFaces(m.indices, faces, 3);
  if (layout.materialIds == Spread::Face) {
    std::vector<std::int32_t> doubled;
    for (std::uint64_t f = 0; f < faceCount; ++f) {
      if (faces[f] >= 3) doubled.push_back(static_cast<std::int32_t>(f));
    }
    appendCopies(m.material_ids, doubled);
  }
  forEachAttribute(m, layout, [&](auto a) {
    using T = typename decltype(a)::Value;
    if constexpr (std::is_same_v<T, mu::float3> || std::is_same_v<T, mu::float4>) {
      if (facesBack(a.role) && a.spread == Spread::Point) {
        spreadOverCorners(a.values, m.indices);
        a.spread = Spread::Corner;
        negateFrom(a.values, indexCount);
        return;
      }
      if (facesBack(a.role) && a.spread == Spread::Corner) {
        negateFrom(a.values, appendReversedFaces(a.values, faces, 3));
        return;
      }
    }
    if (a.spread == Spread::Corner) appendReversedFaces(a.values, faces, 3);
  });
  // Last: `faces` views the counts.
  for (std::uint64_t f = 0; f < faceCount; ++f) {
    if (m.counts.cdata()[f] >= 3) m.counts.push_back(m.counts.cdata()[f]);
  }
}

}  // namespace refine

void Mesh::makeDoubleSided() {
  refine::RefineLayout layout = refine::RefineLayout::bySize(*this);
  refine::doubleSides(*this, layout);
}

}  // namespace ms
