// The host's geometry values: a vector of three doubles and the affine matrix of twelve doubles.
//
// A matrix is an offset and three axes; a point p maps to off + p.x*x + p.y*y + p.z*z. Plain
// data; any thread may use its own copies.
#pragma once

#include <cmath>

namespace cinema {

struct Vec3 {
  double x = 0, y = 0, z = 0;

  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  bool operator==(const Vec3&) const = default;
};

inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const Vec3& v) { return std::sqrt(dot(v, v)); }

struct HostMatrix {
  Vec3 off;
  Vec3 x{1, 0, 0};
  Vec3 y{0, 1, 0};
  Vec3 z{0, 0, 1};

  Vec3 apply(const Vec3& p) const { return off + x * p.x + y * p.y + z * p.z; }
  Vec3 applyAxes(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
  // The map that applies `inner` first and this matrix second.
  HostMatrix operator*(const HostMatrix& inner) const {
    return {apply(inner.off), applyAxes(inner.x), applyAxes(inner.y), applyAxes(inner.z)};
  }
  bool operator==(const HostMatrix&) const = default;
};

}  // namespace cinema
