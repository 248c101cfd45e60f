// The matrix helpers of mirroring in a basis and of the Z-up correctors.
#include "geometry/vector_math.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void expectMatrix(const mu::float4x4& m, const mu::float4x4& expected) {
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], expected[i]) << "element " << i;
}

TEST(InvertAffine, InvertsScaleRotationAndTranslation) {
  struct Case {
    const char* name;
    mu::float4x4 m, inverse;
  };
  const std::vector<Case> cases{
      {"scale and translation",
       {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1},
       {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1}},
      {"quarter turn about z and translation",
       {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1},
       {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1}},
      {"singular",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 1},
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      // A determinant of 1e-9 is small, not singular: cofactors 1e-6 stay far below 2^126 times it.
      {"small scale",
       {0.001f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 0.001f, 0, 0.002f, 0, 0, 1},
       {1000, 0, 0, 0, 0, 1000, 0, 0, 0, 0, 1000, 0, -2, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectMatrix(mu::invertAffine(c.m), c.inverse);
  }
}

TEST(FlipYZMatrix, MapsRowsAndColumns) {
  mu::float4x4 m;
  for (int i = 0; i < 16; ++i) m[i] = float(i + 1);
  expectMatrix(mu::flipYZMatrix(m), {1, 3, -2, 4, 9, 11, -10, 12, -5, -7, 6, -8, 13, 15, -14, 16});
}

TEST(QuatMultiply, IsTheHamiltonProduct) {
  // i * j = k, j * i = -k.
  const mu::float4 i{1, 0, 0, 0}, j{0, 1, 0, 0};
  const mu::float4 k = mu::quatMultiply(i, j), minusK = mu::quatMultiply(j, i);
  EXPECT_EQ(k.z, 1.0f);
  EXPECT_EQ(minusK.z, -1.0f);
  const mu::float4 q = mu::quatMultiply({1, 2, 3, 4}, {5, 6, 7, 8});
  EXPECT_EQ(q.x, 24.0f);
  EXPECT_EQ(q.y, 48.0f);
  EXPECT_EQ(q.z, 48.0f);
  EXPECT_EQ(q.w, -6.0f);
}

void expectNear(const mu::float3& v, const mu::float3& e) {
  EXPECT_NEAR(v.x, e.x, 1e-6f);
  EXPECT_NEAR(v.y, e.y, 1e-6f);
  EXPECT_NEAR(v.z, e.z, 1e-6f);
}

TEST(Mirror, ReflectsAcrossThePlane) {
  // n = (0.6, 0.8, 0), d = 1. The point (1, 2, 3) lies 2.2 - 1 = 1.2 in front of the plane and
  // moves by 2.4 n; vectors ignore d and move by 2 dot(v, n) n = 4.4 n.
  const mu::float3 n{0.6f, 0.8f, 0};
  mu::float3 points[2] = {{1, 2, 3}, {0.6f, 0.8f, 5}};
  mu::mirrorPoints(points, 2, n, 1);
  expectNear(points[0], {-0.44f, 0.08f, 3});
  expectNear(points[1], {0.6f, 0.8f, 5});  // on the plane
  mu::float3 vectors[1] = {{1, 2, 3}};
  mu::mirrorVectors(vectors, 1, n);
  expectNear(vectors[0], {-1.64f, -1.52f, 3});
  mu::float4 tangents[1] = {{1, 2, 3, -1}};
  mu::mirrorTangents(tangents, 1, n);
  expectNear({tangents[0].x, tangents[0].y, tangents[0].z}, {-1.64f, -1.52f, 3});
  EXPECT_EQ(tangents[0].w, -1.0f);
}

TEST(NearEqualFloat4One, ComparesEveryComponentStrictly) {
  const mu::float4 a{1, 2, 3, 4};
  EXPECT_TRUE(mu::nearEqualFloat4One(a, a, 0.5f));
  const std::vector<mu::float4> others{
      {1.25f, 2, 3, 4}, {1, 2.25f, 3, 4}, {1, 2, 3.25f, 4}, {1, 2, 3, 4.25f}};
  for (const mu::float4& b : others) {
    SCOPED_TRACE(testing::Message() << b.x << " " << b.y << " " << b.z << " " << b.w);
    EXPECT_TRUE(mu::nearEqualFloat4One(a, b, 0.5f));
    EXPECT_FALSE(mu::nearEqualFloat4One(a, b, 0.25f));  // a difference equal to eps is not near
    EXPECT_FALSE(mu::nearEqualFloat4One(b, a, 0.125f));
  }
}

}  // namespace
