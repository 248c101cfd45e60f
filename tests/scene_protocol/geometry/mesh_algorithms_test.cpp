// UV flips, smooth and angle normals, and the per-point corner table, on small hand-built meshes.
#include "geometry/mesh_algorithms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using mu::float2;
using mu::float3;
using ::testing::ElementsAre;

std::vector<std::int32_t> toVector(const mu::OwnedArray<std::int32_t>& a) {
  return {a.begin(), a.end()};
}

void expectNear(const float3& v, const float3& expected) {
  EXPECT_NEAR(v.x, expected.x, 1e-5f);
  EXPECT_NEAR(v.y, expected.y, 1e-5f);
  EXPECT_NEAR(v.z, expected.z, 1e-5f);
}

TEST(UvFlips, FlipUAndFlipVMirrorOneComponent) {
  float2 uv[2] = {{0.25f, 0.75f}, {1.0f, 0.0f}};
  mu::flipU(uv, 2);
  EXPECT_FLOAT_EQ(uv[0].x, 0.75f);
  EXPECT_FLOAT_EQ(uv[0].y, 0.75f);
  mu::flipV(uv, 2);
  EXPECT_FLOAT_EQ(uv[0].y, 0.25f);
  EXPECT_FLOAT_EQ(uv[1].x, 0.0f);
  EXPECT_FLOAT_EQ(uv[1].y, 1.0f);
}

// A flat 3 x 3 grid of points in the plane z = 0: four quads, counter-clockwise seen from +z.
struct Grid {
  std::vector<float3> points;
  std::vector<std::int32_t> counts{4, 4, 4, 4};
  std::vector<std::int32_t> indices{0, 1, 4, 3, 1, 2, 5, 4, 3, 4, 7, 6, 4, 5, 8, 7};
  Grid() {
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 3; ++x) points.push_back({float(x), float(y), 0});
    }
  }
};

TEST(SmoothNormals, FlatGridGivesItsUnitNormalAndFlipReversesIt) {
  Grid g;
  mu::AlignedArray<float3> normals;
  mu::generateSmoothNormals(normals, g.points, g.counts, g.indices, false);
  ASSERT_EQ(normals.size(), 9u);
  for (const float3& n : normals) expectNear(n, {0, 0, 1});
  mu::generateSmoothNormals(normals, g.points, g.counts, g.indices, true);
  for (const float3& n : normals) expectNear(n, {0, 0, -1});
}

TEST(SmoothNormals, SumsFaceNormalsWeightedByAreaAtSharedPoints) {
  // Two triangles meeting at the edge 0-1: one in z = 0 (area 0.5), one in y = 0 with twice the
  // area, so point 0 gets normalize((0, 0, 1) + (0, 2, 0)) = (0, 2, 1) / sqrt(5).
  std::vector<float3> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}};
  std::vector<std::int32_t> counts{3, 3};
  std::vector<std::int32_t> indices{0, 1, 2, 0, 3, 1};
  mu::AlignedArray<float3> normals;
  mu::generateSmoothNormals(normals, points, counts, indices, false);
  expectNear(normals[0], {0, 0.89442719f, 0.44721360f});
  expectNear(normals[2], {0, 0, 1});
  expectNear(normals[3], {0, 1, 0});
}

TEST(SmoothNormals, PointAndLineFacesBeforeTheTrianglesAddNothing) {
  // Point 3 is used by the point and line faces only and normalises a zero sum.
  std::vector<float3> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
  std::vector<std::int32_t> counts{1, 2, 3};
  std::vector<std::int32_t> indices{3, 3, 0, 0, 1, 2};
  mu::AlignedArray<float3> normals;
  mu::generateSmoothNormals(normals, points, counts, indices, false);
  ASSERT_EQ(normals.size(), 4u);
  for (int p = 0; p < 3; ++p) expectNear(normals[p], {0, 0, 1});
  EXPECT_TRUE(std::isnan(normals[3].x));
}

// Two triangles sharing the edge 0-1, the second tilted about it by `degrees` and `size` times
// as long across (its face normal (0, sin, cos) times size, the first's (0, 0, 1)).
struct Hinge {
  std::vector<float3> points;
  std::vector<std::int32_t> counts{3, 3};
  std::vector<std::int32_t> indices{0, 1, 2, 1, 0, 3};
  Hinge(double degrees, float size) {
    const double r = degrees * 3.14159265358979 / 180.0;
    points = {{0, 0, 0},
              {1, 0, 0},
              {0, 1, 0},
              {0, -size * float(std::cos(r)), size * float(std::sin(r))}};
  }
};

TEST(AngleNormals, JoinFacesWithinTheThresholdOnly) {
  struct Case {
    double tilt;
    float angle;
    bool joined;
    float size = 1;
  };
  // Angle 0 still joins up to about 2.56 degrees (threshold 0.999); 90 joins perpendicular faces.
  // At 30 degrees the threshold is cos 30 - 0.001 = 0.865 (in radians it would be 0.153), at 60
  // it is 0.499 (-0.953 in radians).
  for (const Case& c :
       {Case{2.0, 0, true}, Case{3.0, 0, false}, Case{90.0, 90, true}, Case{90.0, 89, false},
        Case{30.0, 45, true}, Case{45.0, 30, false}, Case{25.0, 30, true}, Case{70.0, 60, false},
        Case{50.0, 60, true}, Case{30.0, 45, true, 3}, Case{45.0, 30, false, 0.25f}}) {
    SCOPED_TRACE(testing::Message()
                 << c.tilt << " degrees at angle " << c.angle << " size " << c.size);
    Hinge h(c.tilt, c.size);
    mu::AlignedArray<float3> normals;
    mu::generateAngleNormals(normals, h.points, h.counts, h.indices, c.angle, false);
    ASSERT_EQ(normals.size(), 6u);
    // Joined, the two unit face normals add up to the direction halfway between them, whatever
    // the faces' areas.
    const float halfTilt = float(c.tilt * 3.14159265358979 / 360.0);
    const float3 joinedNormal{0, std::sin(halfTilt), std::cos(halfTilt)};
    const float tilt = float(c.tilt * 3.14159265358979 / 180.0);
    const float3 tiltedNormal{0, std::sin(tilt), std::cos(tilt)};
    // Corners 0 and 1 (points 0 and 1 of the flat face), corners 3 and 4 (the same points on the
    // tilted face).
    for (const int corner : {0, 1})
      expectNear(normals[corner], c.joined ? joinedNormal : float3{0, 0, 1});
    for (const int corner : {3, 4})
      expectNear(normals[corner], c.joined ? joinedNormal : tiltedNormal);
    // Corners 2 and 5 belong to one face only.
    expectNear(normals[2], {0, 0, 1});
    expectNear(normals[5], tiltedNormal);
  }
}

TEST(AngleNormals, CornersOfLineAndPointFacesNormaliseAZeroSum) {
  // A point face and a line face before the triangle: the triangle's corners still read points
  // 0, 1, 2 (not the degenerate 0, 1, 0 at the start). The small faces' normals are zero, NaN once
  // normalised, so they join nothing even at 90 and 180 degrees.
  std::vector<float3> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  std::vector<std::int32_t> counts{1, 2, 3};
  std::vector<std::int32_t> indices{0, 1, 0, 0, 1, 2};
  for (const float angle : {30.0f, 90.0f, 180.0f}) {
    SCOPED_TRACE(angle);
    mu::AlignedArray<float3> normals;
    mu::generateAngleNormals(normals, points, counts, indices, angle, false);
    ASSERT_EQ(normals.size(), 6u);
    for (const int corner : {0, 1, 2}) EXPECT_TRUE(std::isnan(normals[corner].x)) << corner;
    for (const int corner : {3, 4, 5}) expectNear(normals[corner], {0, 0, 1});
  }
}

TEST(VertexCornerTable, ListsEachPointsCornersInFaceOrder) {
  // Faces (0 1 2) and (2 1 3 0); point 4 is unused.
  std::vector<std::int32_t> counts{3, 4};
  std::vector<std::int32_t> indices{0, 1, 2, 2, 1, 3, 0};
  mu::VertexCornerTable t;
  t.build(indices, counts, 5);
  EXPECT_EQ(toVector(t.cornerCounts), (std::vector<std::int32_t>{2, 2, 2, 1, 0}));
  EXPECT_EQ(toVector(t.firstEntries), (std::vector<std::int32_t>{0, 2, 4, 6, 7}));
  EXPECT_EQ(toVector(t.entryFaces), (std::vector<std::int32_t>{0, 1, 0, 1, 0, 1, 1}));
  EXPECT_EQ(toVector(t.entryCorners), (std::vector<std::int32_t>{0, 6, 1, 4, 2, 3, 5}));
}

}  // namespace
