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

// Two triangles sharing the edge 0-1, the second tilted about it by `degrees`.
struct Hinge {
  std::vector<float3> points;
  std::vector<std::int32_t> counts{3, 3};
  std::vector<std::int32_t> indices{0, 1, 2, 1, 0, 3};
  explicit Hinge(double degrees) {
    const double r = degrees * 3.14159265358979 / 180.0;
    points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -float(std::cos(r)), float(std::sin(r))}};
  }
};

TEST(AngleNormals, JoinFacesWithinTheThresholdOnly) {
  struct Case {
    double tilt;
    float angle;
    bool joined;
  };
  // Angle 0 still joins up to about 2.56 degrees (threshold 0.999); 90 joins perpendicular faces.
  for (const Case& c : {Case{2.0, 0, true}, Case{3.0, 0, false}, Case{90.0, 90, true},
                        Case{90.0, 89, false}, Case{30.0, 45, true}}) {
    SCOPED_TRACE(c.tilt);
    Hinge h(c.tilt);
    mu::AlignedArray<float3> normals;
    mu::generateAngleNormals(normals, h.points, h.counts, h.indices, c.angle, false);
    ASSERT_EQ(normals.size(), 6u);
    // Corner 0 (point 0 of the flat face) against its own face normal (0, 0, 1).
    const float halfTilt = float(c.tilt * 3.14159265358979 / 360.0);
    const float3 joinedNormal{0, std::sin(halfTilt), std::cos(halfTilt)};
    expectNear(normals[0], c.joined ? joinedNormal : float3{0, 0, 1});
    // Corner 2 (point 2) belongs to the flat face only.
    expectNear(normals[2], {0, 0, 1});
  }
}

TEST(AngleNormals, CornersOfLineFacesNormaliseAZeroSum) {
  std::vector<float3> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  std::vector<std::int32_t> counts{2, 3};
  std::vector<std::int32_t> indices{0, 1, 0, 1, 2};
  mu::AlignedArray<float3> normals;
  mu::generateAngleNormals(normals, points, counts, indices, 30, false);
  ASSERT_EQ(normals.size(), 5u);
  EXPECT_TRUE(std::isnan(normals[0].x));  // a zero sum normalises to NaN
  expectNear(normals[4], {0, 0, 1});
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
