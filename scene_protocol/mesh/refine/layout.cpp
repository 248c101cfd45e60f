/*
 * Sorts a mesh's arrays into per-point, per-corner and per-face by comparing sizes, so that a step
 * run on its own has a layout to read. Frames are listed before forEachAttribute runs because it
 * walks layout.frames.
 */
#include "mesh/refine/layout.h"

namespace ms::refine {

RefineLayout RefineLayout::bySize(Mesh& m) {
  const std::uint64_t pointCount = m.points.size();
  const std::uint64_t indexCount = m.indices.size();
  RefineLayout layout;
  for (const auto& shape : m.blend_shapes) {
    for (const auto& frame : shape ? shape->frames : BlendShapeFrameList{}) {
      if (frame) layout.frames.push_back({frame.get(), Spread::None, Spread::None, Spread::None});
    }
  }
  forEachAttribute(m, layout, [&](auto a) {
    const std::uint64_t n = a.values.size();
    // The point test comes first: with 4 points and 4 indices, 4 uvs become Point. With 8 points
    // and 24 indices, 24 velocities stay None, since their role refuses corners.
    if (n != 0 && n == pointCount) {
      a.spread = Spread::Point;
    } else if (n != 0 && n == indexCount && a.perCornerAllowed()) {
      a.spread = Spread::Corner;
    }
  });
  for (const auto& bone : m.bones) {
    if (!bone) continue;
    const bool perPoint = pointCount != 0 && bone->weights.size() == pointCount;
    layout.bones.push_back({bone.get(), perPoint ? Spread::Point : Spread::None});
  }
  // An index list without counts is a triangle list.
  const std::uint64_t faceCount = m.counts.empty() ? indexCount / 3 : m.counts.size();
  // Without counts, 6 indices make 2 faces, so 2 material ids match.
  if (!m.material_ids.empty() && m.material_ids.size() == faceCount)
    layout.materialIds = Spread::Face;
  if (pointCount != 0 && m.influence_counts.size() == pointCount &&
      m.influence_offsets.size() == pointCount)
    layout.influences = Spread::Point;
  return layout;
}

}  // namespace ms::refine
