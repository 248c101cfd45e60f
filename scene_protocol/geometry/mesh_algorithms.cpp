/*
 * Flips texture coordinates and computes normals for polygon meshes, walking the faces with a
 * running index position that advances past skipped faces too. Smooth normals add raw face normals
 * straight into the points, so larger triangles weigh more. Angle-limited normals first build a
 * VertexCornerTable, then visit the faces that meet at each corner's point. Both sum into a zeroed
 * output and normalise it last.
 */
#include "geometry/mesh_algorithms.h"

#include "simd/vector_ops.h"

#include <algorithm>
#include <cmath>

namespace mu {
namespace {

float3 sub(const float3& a, const float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float3 cross(const float3& a, const float3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
void add(float3& sum, const float3& v) {
  sum.x += v.x;
  sum.y += v.y;
  sum.z += v.z;
}

// Reads only three corners, so a larger face gets the normal of its first triangle, as long as
// twice that triangle's area. `flip` swaps B and C, which negates the result.
float3 faceNormal(std::span<const float3> points, std::span<const std::int32_t> indices,
                  std::size_t o, bool flip) {
  const std::size_t f = flip ? 1 : 0;
  const float3& a = points[indices[o]];
  return cross(sub(points[indices[o + 1 + f]], a), sub(points[indices[o + 2 - f]], a));
}

void zeroed(AlignedArray<float3>& normals, std::uint64_t count) {
  normals.resizeDiscard(count);
  std::fill(normals.begin(), normals.end(), float3{0, 0, 0});
}

}  // namespace

void flipU(float2* uv, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) uv[i].x = 1.0f - uv[i].x;
}

void flipV(float2* uv, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) uv[i].y = 1.0f - uv[i].y;
}

void generateSmoothNormals(AlignedArray<float3>& normals, std::span<const float3> points,
                           std::span<const std::int32_t> counts,
                           std::span<const std::int32_t> indices, bool flip) {
  zeroed(normals, points.size());
  float3* out = normals.data();
  std::size_t o = 0;
  for (const std::int32_t c : counts) {
    if (c >= 3) {
      const float3 n = faceNormal(points, indices, o, flip);
      for (std::int32_t k = 0; k < c; ++k) add(out[indices[o + k]], n);
    }
    o += c;
  }
  normalizeFloat3(out, static_cast<std::uint32_t>(normals.size()));
}

void generateAngleNormals(AlignedArray<float3>& normals, std::span<const float3> points,
                          std::span<const std::int32_t> counts,
                          std::span<const std::int32_t> indices, float smoothAngle, bool flip) {
  VertexCornerTable table;
  table.build(indices, counts, static_cast<std::int32_t>(points.size()));

  OwnedArray<float3> faceNormals;
  faceNormals.resize(counts.size());
  std::size_t o = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    faceNormals[k] = counts[k] >= 3 ? faceNormal(points, indices, o, flip) : float3{0, 0, 0};
    o += counts[k];
  }
  // Unit length makes the dot product below the cosine between two faces. The zero entry of a face
  // under three corners becomes NaN here; no comparison with NaN is true, so it joins no corner.
  normalizeFloat3(faceNormals.data(), static_cast<std::uint32_t>(faceNormals.size()));

  zeroed(normals, indices.size());
  float3* out = normals.data();
  // The factor turns degrees into radians: 60 degrees gives 0.5 - 0.001 = 0.499. At 0 degrees the
  // slack lets a face's own normal, with a dot product of about 1, pass the strict comparison.
  const float threshold = std::cos(smoothAngle * 0.017453292f) - 0.001f;
  o = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    const std::int32_t c = counts[k];
    for (std::int32_t i = 0; c >= 3 && i < c; ++i) {
      const std::int32_t v = indices[o + i];
      const std::int32_t first = table.firstEntries[v];
      for (std::int32_t e = first; e < first + table.cornerCounts[v]; ++e) {
        const float3& nf = faceNormals[table.entryFaces[e]];
        if (dot(faceNormals[k], nf) > threshold) add(out[o + i], nf);
      }
    }
    o += c;
  }
  normalizeFloat3(out, static_cast<std::uint32_t>(normals.size()));
}

// A counting sort of the corners by point. Triangles 0 1 2 and 2 1 3 give counts 1 2 2 1, first
// entries 0 1 3 5 and entry corners 0 1 4 2 3 5.
void VertexCornerTable::build(std::span<const std::int32_t> indices,
                              std::span<const std::int32_t> counts, std::int32_t pointCount) {
  cornerCounts.resizeDiscard(pointCount);
  firstEntries.resizeDiscard(pointCount);
  entryFaces.resizeDiscard(indices.size());
  entryCorners.resizeDiscard(indices.size());
  std::fill(cornerCounts.begin(), cornerCounts.end(), 0);
  for (const std::int32_t v : indices) ++cornerCounts[v];

  std::int32_t sum = 0;
  for (std::int32_t v = 0; v < pointCount; ++v) {
    firstEntries[v] = sum;
    sum += cornerCounts[v];
  }

  // The counts restart as write cursors and climb back to the same totals, as each index is met
  // once more.
  std::fill(cornerCounts.begin(), cornerCounts.end(), 0);
  std::int32_t p = 0;
  for (std::size_t face = 0; face < counts.size(); ++face) {
    for (std::int32_t i = 0; i < counts[face]; ++i, ++p) {
      const std::int32_t v = indices[p];
      const std::int32_t entry = firstEntries[v] + cornerCounts[v]++;
      entryFaces[entry] = static_cast<std::int32_t>(face);
      entryCorners[entry] = p;
    }
  }
}

}  // namespace mu
