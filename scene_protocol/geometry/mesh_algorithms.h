// The per-face algorithms that mesh refinement runs on a polygon mesh: texture-coordinate flips,
// smooth (per point) and angle-limited (per corner) normals, and the table of the corners that
// use each point.
//
// A polygon mesh is passed as views: `points` (one float3 per point), `counts` (corners of each
// face) and `indices` (the point of each corner, face after face: a face's first corner sits at
// the sum of the counts before it, its index position). Every index must lie in [0, points) and
// the counts must add up to the index count; these functions do not check (ms::Mesh::refine
// checks a mesh before it runs them).
//
// Face normal of a face of c >= 3 corners at index position o, flip f (0 or 1):
// (B - A) x (C - A) with A = points[indices[o]], B = points[indices[o + 1 + f]],
// C = points[indices[o + 2 - f]]; not normalised. Faces of fewer corners have none.
#pragma once

#include "memory/aligned_array.h"
#include "memory/owned_array.h"
#include "simd/vector_types.h"

#include <cstdint>
#include <span>

namespace mu {

// In place: u becomes 1 - u (flipU), v becomes 1 - v (flipV).
void flipU(float2* uv, std::uint64_t count);
void flipV(float2* uv, std::uint64_t count);

// One unit normal per point: the face normals of the faces of three or more corners added at
// each of their corners (a point a face lists twice gets it twice), then normalised. A point no
// such face uses normalises a zero sum (NaN components, simd/kernels.h).
void generateSmoothNormals(AlignedArray<float3>& normals, std::span<const float3> points,
                           std::span<const std::int32_t> counts,
                           std::span<const std::int32_t> indices, bool flip);

// One unit normal per corner: the corner of face k sums the unit face normals of every corner at
// its point whose face normal n_f has dot(n_k, n_f) > cos(angle) - 0.001 (single precision,
// angle in degrees), so angle 0 still joins faces within about 2.56 degrees. Corners of faces of
// fewer than three corners normalise a zero sum.
void generateAngleNormals(AlignedArray<float3>& normals, std::span<const float3> points,
                          std::span<const std::int32_t> counts,
                          std::span<const std::int32_t> indices, float smoothAngle, bool flip);

// For every point, the corners that use it: entries firstEntries[v] .. + cornerCounts[v] - 1,
// in face order, then corner order.
struct VertexCornerTable {
  OwnedArray<std::int32_t> cornerCounts;  // per point
  OwnedArray<std::int32_t> firstEntries;  // per point: sum of cornerCounts before it
  OwnedArray<std::int32_t> entryFaces;    // per entry: face of the corner
  OwnedArray<std::int32_t> entryCorners;  // per entry: index position of the corner

  void build(std::span<const std::int32_t> indices, std::span<const std::int32_t> counts,
             std::int32_t pointCount);
};

}  // namespace mu
