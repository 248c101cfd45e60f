/*
 * Blends unit quaternions and extracts a rotation from a matrix that may be scaled or mirrored.
 * `matrixToRotation` strips both with `determinantSign` and `basisRow` before it reads off the
 * quaternion.
 */
#include "entities/rotation.h"

#include <cmath>

namespace mu {
namespace {

// The length must not be zero, as it is the divisor.
float4 normalized(float4 q) {
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// Row r of m's 3x3 part, divided by its length and multiplied by s.
float3 basisRow(const float4x4& m, int r, float s) {
  const float x = m[4 * r], y = m[4 * r + 1], z = m[4 * r + 2];
  const float length = std::sqrt(x * x + y * y + z * z);
  return {x / length * s, y / length * s, z / length * s};
}

}  // namespace

float4 slerp(const float4& a, const float4& bIn, float t) {
  float4 b = bIn;
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation, so flipping b picks the shorter arc.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // Near-parallel inputs would make sin(angle) vanish. Below 0.95 it stays above about 0.31, so
  // the divisions further down are well conditioned for unit inputs.
  if (d >= 0.95f) {
    return normalized({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                       a.w + (b.w - a.w) * t});
  }
  const float angle = std::acos(d);
  const float wa = std::sin((1 - t) * angle), wb = std::sin(t * angle), s = std::sin(angle);
  return {(a.x * wa + b.x * wb) / s, (a.y * wa + b.y * wb) / s, (a.z * wa + b.z * wb) / s,
          (a.w * wa + b.w * wb) / s};
}

float determinantSign(const float4x4& m) {
  const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                    m[2] * (m[4] * m[9] - m[5] * m[8]);
  // Zero counts as positive, so the result can serve as a factor without wiping out a scale.
  return det >= 0 ? 1.0f : -1.0f;
}

float4 matrixToRotation(const float4x4& m) {
  // Negating all three rows turns a mirrored basis into a proper rotation: diag(-1, 1, 1) becomes
  // diag(1, -1, -1).
  const float s = determinantSign(m);
  const float3 r0 = basisRow(m, 0, s), r1 = basisRow(m, 1, s), r2 = basisRow(m, 2, s);
  // This is w squared: 1 for the identity, 0 for a half turn.
  const float u = (1 + r0.x + r1.y + r2.z) / 4;
  float4 q;
  if (u > 0.0001f) {
    const float w = std::sqrt(u);
    q = {(r1.z - r2.y) / (4 * w), (r2.x - r0.z) / (4 * w), (r0.y - r1.x) / (4 * w), w};
  } else if (r0.x > r1.y && r0.x > r2.z) {
    // With w near zero, divide by the largest component instead. diag(1, -1, -1) gives X = 2 and q
    // = (1, 0, 0, 0).
    const float X = std::sqrt(1 + r0.x - r1.y - r2.z);
    q = {X / 2, (r0.y + r1.x) / (2 * X), (r0.z + r2.x) / (2 * X), (r1.z - r2.y) / (2 * X)};
  } else if (r1.y > r2.z) {
    const float Y = std::sqrt(1 + r1.y - r0.x - r2.z);
    q = {(r0.y + r1.x) / (2 * Y), Y / 2, (r1.z + r2.y) / (2 * Y), (r2.x - r0.z) / (2 * Y)};
  } else {
    const float Z = std::sqrt(1 + r2.z - r0.x - r1.y);
    q = {(r0.z + r2.x) / (2 * Z), (r1.z + r2.y) / (2 * Z), Z / 2, (r0.y - r1.x) / (2 * Z)};
  }
  return normalized(q);
}

bool nearEqualMatrix(const float4x4& a, const float4x4& b, float eps) {
  for (int i = 0; i < 16; ++i) {
    // Written as a negated "less than" so that NaN counts as different.
    if (!(std::fabs(a[i] - b[i]) < eps)) return false;
  }
  return true;
}

}  // namespace mu
