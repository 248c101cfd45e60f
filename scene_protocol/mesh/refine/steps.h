// The steps of `ms::Mesh::refine` (mesh_refine.cpp runs them in order), each on the mesh and its
// layout (layout.h), which it keeps in step with the arrays it changes.
#pragma once

#include "mesh/refine/layout.h"

#include <cstdint>
#include <optional>

namespace mu {
class MeshRefiner;
}

namespace ms::refine {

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

// The largest array refine makes or accepts.
constexpr std::uint64_t kMaxElements = 0x7fffffff;

void warnInvalid(const char* name);

// input_check.cpp. Repairs what would make the algorithms read out of bounds, by dropping data
// with a warning, and decides the layout; nothing when the mesh is refused (an array of more
// than 2^31 - 1 elements), which is then left as it is.
std::optional<RefineLayout> checkInput(Mesh& m);

// mirror.cpp: one mirror step across the plane dot(p, n) = d (in `mirror_basis` with flags bit
// 19); skipped with a warning where it would grow an array past kMaxElements.
void mirrorMesh(Mesh& m, RefineLayout& layout, const mu::float3& n, float d);

// influences.cpp: skin weights or variable influence runs from the bones, as
// `max_bone_influence` asks (4 or 255); any other value drops the bones with a warning.
void buildInfluences(Mesh& m, RefineLayout& layout);

// mesh_refine.cpp: smooth normals (per point) or angle normals (per corner), as the flags ask.
void generateNormals(Mesh& m, RefineLayout& layout);

// double_sided.cpp: a back face for every face of three or more corners.
void doubleSides(Mesh& m, RefineLayout& layout);

// tangents.cpp: whether tangents are made (flags bit 12, per-point normals and uv0); the
// tangents of the polygons as fans; each split's tangents from its own points and triangles.
bool makesTangents(const Mesh& m, const RefineLayout& layout);
void generateFanTangents(Mesh& m, RefineLayout& layout);
void generateSplitTangents(Mesh& m, RefineLayout& layout, const mu::MeshRefiner& refiner);

// The two ends of refine, after which every attribute is per point: mesh_refine.cpp's no-split
// path (tangents, per-corner arrays dropped with a warning) and split_path.cpp's re-indexing and
// splitting by mu::MeshRefiner.
void finishWithoutSplit(Mesh& m, RefineLayout& layout);
void refineSplit(Mesh& m, RefineLayout& layout);

}  // namespace ms::refine
