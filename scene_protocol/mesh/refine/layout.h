// The layout of a mesh under refinement: for every attribute array, whether its values belong to
// the points, the corners or the faces. The input check decides it once from the sizes (an array
// of as many values as points is per point, also where the corners are as many; otherwise one of
// as many values as corners is per corner) and every step then reads it instead of the sizes and
// updates it as it changes the arrays, so an array stays per corner when a step happens to make
// the corners as many as the points (points no face uses, mirrored or doubled).
//
// After the input check the layout and the arrays agree: an array is empty exactly when its spread
// is None, holds one value per point when Point, one per corner when Corner and one per face when
// Face. Built by size (`bySize`) for a step run on its own, an array of another size is None and
// the steps leave it as it is.
#pragma once

#include "mesh/mesh.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ms::refine {

enum class Spread : std::uint8_t { None, Point, Corner, Face };

// What an attribute's values are, which decides how mirroring and double-siding treat them.
enum class Role : std::uint8_t {
  Normal,        // unit normals: reflected as normals and renormalised, turned on back faces
  Tangent,       // xyz reflected as a direction, w (handedness) negated; xyz turned on back faces
  Value,         // uvs and colours: copied as they are
  Direction,     // velocities and blend-shape point deltas: per point, reflected as directions
  Weights,       // skin weights: per point, copied
  NormalDelta,   // blend-shape normal deltas: reflected as normals, turned on back faces
  TangentDelta,  // blend-shape tangent deltas: reflected as directions, turned on back faces
};

struct FrameLayout {
  BlendShapeFrameData* frame;
  Spread points, normals, tangents;
};

struct BoneLayout {
  BoneData* bone;
  Spread weights;  // Point, or None for a bone whose weights do not cover every point
};

struct RefineLayout {
  Spread normals = Spread::None;
  Spread tangents = Spread::None;
  std::array<Spread, Mesh::kUvCount> uvs{};
  Spread colors = Spread::None;
  Spread velocities = Spread::None;
  Spread skinWeights = Spread::None;
  std::vector<FrameLayout> frames;  // every frame of every blend shape, in order
  std::vector<BoneLayout> bones;    // one per bone of the mesh, in order
  Spread materialIds = Spread::None;
  Spread influences = Spread::None;  // the variable influence runs, one count and offset per point

  // Every array read by its size against the mesh's points, corners and faces (counts, or the
  // whole triangles of an index list without counts).
  static RefineLayout bySize(Mesh& m);
};

// One attribute array with its place in the layout, the role of its values and the name its
// warnings give.
template <class T>
struct Attribute {
  using Value = T;

  mu::AlignedArray<T>& values;
  Spread& spread;
  Role role;
  const char* name;

  bool perCornerAllowed() const {
    return role != Role::Direction && role != Role::Weights;
  }
  void drop() {
    values.resizeDiscard(0);
    spread = Spread::None;
  }
};

// Calls f(Attribute<T>) for the attributes of the mesh in the order of their warnings: normals,
// tangents, uv0 to uv7, colours, velocities, skin weights, then each frame's point, normal and
// tangent deltas. Bones, material ids and influence runs have their own fields of the layout.
template <class F>
void forEachAttribute(Mesh& m, RefineLayout& layout, F&& f) {
  f(Attribute<mu::float3>{m.normals, layout.normals, Role::Normal, "normals"});
  f(Attribute<mu::float4>{m.tangents, layout.tangents, Role::Tangent, "tangents"});
  for (int i = 0; i < Mesh::kUvCount; ++i)
    f(Attribute<mu::float2>{m.m_uv[i], layout.uvs[i], Role::Value, "m_uv[i]"});
  f(Attribute<mu::float4>{m.colors, layout.colors, Role::Value, "colors"});
  f(Attribute<mu::float3>{m.velocities, layout.velocities, Role::Direction, "velocities"});
  f(Attribute<SkinWeights4>{m.skin_weights4, layout.skinWeights, Role::Weights, "skin_weights4"});
  for (FrameLayout& frame : layout.frames) {
    f(Attribute<mu::float3>{frame.frame->points, frame.points, Role::Direction,
                            "bs_frame.points"});
    f(Attribute<mu::float3>{frame.frame->normals, frame.normals, Role::NormalDelta,
                            "bs_frame.normals"});
    f(Attribute<mu::float3>{frame.frame->tangents, frame.tangents, Role::TangentDelta,
                            "bs_frame.tangents"});
  }
}

}  // namespace ms::refine
