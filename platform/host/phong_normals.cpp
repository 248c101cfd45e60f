// computePhongNormals: the host's smoothing of an object with a phong tag.
#include <cmath>

#include "host_object.h"

namespace cinema {

namespace {

Vec3 normalised(const Vec3& v) {
  const double size = length(v);
  return size > 0 ? v * (1.0 / size) : Vec3{};
}

}  // namespace

std::vector<CornerVectors> computePhongNormals(const HostObject& object) {
  const HostTag* phong = object.findTag(tagPhong);
  const Polygon4* polygons = object.polygons();
  const int32_t polygonCount = object.polygonCount();
  if (!phong || !polygons || polygonCount <= 0) return {};
  const Vec3* points = object.points();
  const int32_t pointCount = points ? object.pointCount() : 0;
  const auto inRange = [&](int32_t index) { return index >= 0 && index < pointCount; };

  // Face normals in object space; a polygon with a corner outside the point array has none and
  // takes part in nothing.
  std::vector<Vec3> face(static_cast<size_t>(polygonCount));
  std::vector<char> valid(static_cast<size_t>(polygonCount), 0);
  for (int32_t p = 0; p < polygonCount; ++p) {
    const Polygon4& poly = polygons[p];
    if (!inRange(poly.a) || !inRange(poly.b) || !inRange(poly.c) || !inRange(poly.d)) continue;
    const Vec3 &a = points[poly.a], &b = points[poly.b], &c = points[poly.c], &d = points[poly.d];
    face[p] = normalised(poly.IsTriangle() ? cross(b - a, c - a) : cross(c - a, d - b));
    valid[p] = 1;
  }

  // The polygons around each point, built once (counting sort): polygons of point v are
  // around[start[v] .. start[v + 1]). A polygon naming a point twice is listed once for it.
  const auto cornersOf = [&](int32_t p, int32_t (&out)[4]) {
    const Polygon4& poly = polygons[p];
    int32_t n = 0;
    for (int32_t v : {poly.a, poly.b, poly.c, poly.d}) {
      bool seen = false;
      for (int32_t i = 0; i < n; ++i) seen = seen || out[i] == v;
      if (!seen) out[n++] = v;
    }
    return n;
  };
  std::vector<int32_t> start(static_cast<size_t>(pointCount) + 1, 0);
  for (int32_t p = 0; p < polygonCount; ++p) {
    if (!valid[p]) continue;
    int32_t corners[4];
    const int32_t n = cornersOf(p, corners);
    for (int32_t i = 0; i < n; ++i) ++start[static_cast<size_t>(corners[i]) + 1];
  }
  for (int32_t v = 0; v < pointCount; ++v) start[v + 1] += start[v];
  std::vector<int32_t> around(static_cast<size_t>(start[pointCount]));
  std::vector<int32_t> fill(start.begin(), start.end() - 1);
  for (int32_t p = 0; p < polygonCount; ++p) {
    if (!valid[p]) continue;
    int32_t corners[4];
    const int32_t n = cornersOf(p, corners);
    for (int32_t i = 0; i < n; ++i) around[fill[corners[i]]++] = p;
  }

  // Within the limit angle: the cosine between the face normals at least the limit's (with a
  // little slack, so a limit equal to the angle between two faces counts as within).
  const double limitCosine = std::cos(phong->parameter(phongAngle).GetFloat()) - 1e-9;
  std::vector<CornerVectors> normals(static_cast<size_t>(polygonCount));
  for (int32_t p = 0; p < polygonCount; ++p) {
    if (!valid[p]) continue;
    const Polygon4& poly = polygons[p];
    const int32_t corners[4] = {poly.a, poly.b, poly.c, poly.d};
    const int32_t own = poly.IsTriangle() ? 3 : 4;
    for (int32_t corner = 0; corner < own; ++corner) {
      Vec3 sum = face[p];
      const int32_t v = corners[corner];
      for (int32_t i = start[v]; i < start[v + 1]; ++i) {
        const int32_t q = around[i];
        if (q != p && dot(face[q], face[p]) >= limitCosine) sum = sum + face[q];
      }
      normals[p][corner] = normalised(sum);
    }
    if (poly.IsTriangle()) normals[p][3] = normals[p][2];
  }
  return normals;
}

}  // namespace cinema
