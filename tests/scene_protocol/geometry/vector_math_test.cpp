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
      {"singular", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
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

}  // namespace
