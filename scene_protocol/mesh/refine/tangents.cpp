// Tangents, made with flags bit 12 from per-point normals and uv0. Without splits they come from
// the polygons as fans, as the split path triangulates them (without counts, from the triangle
// list); with splits, each split's from its own points and triangles only, since the submesh
// indices are local to their split and lines and points are no triangles.
#include "mesh/refine/array_edits.h"
#include "mesh/refine/steps.h"

#include "geometry/mesh_refiner.h"
#include "simd/vector_ops.h"

#include <algorithm>
#include <vector>

namespace ms {
namespace refine {

bool makesTangents(const Mesh& m, const RefineLayout& layout) {
  return (m.refine_settings.flags & kTangents) && layout.normals == Spread::Point &&
         layout.uvs[0] == Spread::Point;
}

void generateFanTangents(Mesh& m, RefineLayout& layout) {
  if (!makesTangents(m, layout)) return;
  const std::uint64_t pointCount = m.points.size();
  std::vector<std::int32_t> fans;
  std::span<const std::int32_t> triangles = view(m.indices);
  if (!m.counts.empty()) {
    const std::int32_t* indices = m.indices.cdata();
    std::uint64_t o = 0;
    for (const std::int32_t c : m.counts) {
      for (std::int32_t j = 0; j + 2 < c; ++j)
        fans.insert(fans.end(), {indices[o], indices[o + 1 + j], indices[o + 2 + j]});
      o += static_cast<std::uint64_t>(std::max(c, 0));
    }
    triangles = fans;
  }
  m.tangents.resizeDiscard(pointCount);
  mu::computeTangents(m.tangents.data(), m.points.cdata(), m.m_uv[0].cdata(), m.normals.cdata(),
                      triangles.data(), static_cast<std::uint32_t>(triangles.size() / 3),
                      static_cast<std::uint32_t>(pointCount));
  layout.tangents = Spread::Point;
}

// A split's triangle submeshes come first and lie side by side.
void generateSplitTangents(Mesh& m, RefineLayout& layout, const mu::MeshRefiner& refiner) {
  if (!makesTangents(m, layout)) return;
  m.tangents.resizeDiscard(m.points.size());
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
  layout.tangents = m.tangents.empty() ? Spread::None : Spread::Point;
}

}  // namespace refine

void Mesh::generateTangents() {
  refine::RefineLayout layout = refine::RefineLayout::bySize(*this);
  refine::generateFanTangents(*this, layout);
}

}  // namespace ms
