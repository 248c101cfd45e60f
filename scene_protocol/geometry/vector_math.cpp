/*
 * Reflects arrays in place and computes inverses, products and axis remaps on small values, with
 * no state kept between calls. The three mirror loops share one reflection helper and differ in
 * the plane distance they pass. The other functions return by value, so a caller may assign the
 * result over an argument.
 */
#include "geometry/vector_math.h"

#include <cmath>

namespace mu {
namespace {

float dot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Assumes n has unit length. With n = (0, 1, 0) and distance 1, the point (0, 3, 0) has k = 4 and
// lands on (0, -1, 0).
float3 reflect(const float3& v, const float3& n, float distance) {
  const float k = 2.0f * (dot(v, n) - distance);
  return {v.x - k * n.x, v.y - k * n.y, v.z - k * n.z};
}

}  // namespace

void mirrorPoints(float3* points, std::uint64_t count, const float3& n, float d) {
  for (std::uint64_t i = 0; i < count; ++i) points[i] = reflect(points[i], n, d);
}

void mirrorVectors(float3* vectors, std::uint64_t count, const float3& n) {
  for (std::uint64_t i = 0; i < count; ++i) vectors[i] = reflect(vectors[i], n, 0.0f);
}

void mirrorTangents(float4* tangents, std::uint64_t count, const float3& n) {
  for (std::uint64_t i = 0; i < count; ++i) {
    float4& t = tangents[i];
    const float3 r = reflect({t.x, t.y, t.z}, n, 0.0f);
    t = {r.x, r.y, r.z, t.w};
  }
}

float4x4 invertAffine(const float4x4& m) {
  // Cofactors of the 3x3 part (element (r, c) at 4r + c), transposed into the inverse.
  const float c00 = m[5] * m[10] - m[6] * m[9];
  const float c01 = m[6] * m[8] - m[4] * m[10];
  const float c02 = m[4] * m[9] - m[5] * m[8];
  const float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  const float cof[9] = {c00, m[2] * m[9] - m[1] * m[10], m[1] * m[6] - m[2] * m[5],
                        c01, m[0] * m[10] - m[2] * m[8], m[2] * m[4] - m[0] * m[6],
                        c02, m[1] * m[8] - m[0] * m[9],  m[0] * m[5] - m[1] * m[4]};
  // Keeps the divisions below from overflowing: a quotient stays under 2^126. A zero determinant
  // makes the limit 0, which every finite cofactor reaches. From magnitude 1 upwards, dividing
  // cannot enlarge a cofactor, so the test is skipped.
  const float limit = std::fabs(det) * 0x1p126f;
  if (std::fabs(det) < 1.0f) {
    for (float c : cof) {
      if (std::fabs(c) >= limit) return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
  }
  float4x4 r{};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) r[4 * row + col] = cof[3 * row + col] / det;
  }
  for (int col = 0; col < 3; ++col) {
    // Reads the inverted 3x3 part, so it must follow that loop. Scale 2 with translation 4 gives
    // -(4 * 0.5) = -2.
    r[12 + col] = -(m[12] * r[col] + m[13] * r[4 + col] + m[14] * r[8 + col]);
  }
  r[15] = 1.0f;
  return r;
}

// The comparison is strict, so an eps of 0 rejects even equal values; a NaN component also gives
// false.
bool nearEqualFloat4One(const float4& a, const float4& b, float eps) {
  return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps &&
         std::fabs(a.w - b.w) < eps;
}

float4 quatMultiply(const float4& a, const float4& b) {
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Not its own inverse: translation (1, 2, 3) becomes (1, 3, -2), then (1, -2, -3).
float4x4 flipYZMatrix(const float4x4& m) {
  return {m[0],  m[2],  -m[1], m[3],  m[8],  m[10], -m[9],  m[11],
          -m[4], -m[6], m[5],  -m[7], m[12], m[14], -m[13], m[15]};
}

}  // namespace mu
