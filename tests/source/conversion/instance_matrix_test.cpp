#include "conversion/instance_matrix.h"

#include <gtest/gtest.h>

namespace {

using Zv::AffineMatrix;

// Offset (1, 2, 3), axes X → (0, 2, 0), Y → (-2, 0, 0), Z → (0, 0, 2).
constexpr AffineMatrix kTurned{1, 2, 3, 0, 2, 0, -2, 0, 0, 0, 0, 2};
constexpr AffineMatrix kIdentity{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

void expectNear(const AffineMatrix& actual, const AffineMatrix& expected) {
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << i;
}

TEST(InstanceMatrix, InverseUndoesTheMapAndASingularMatrixGivesTheIdentity) {
  expectNear(Zv::multiplyMatrix(kTurned, Zv::invertMatrix(kTurned)), kIdentity);
  expectNear(Zv::multiplyMatrix(Zv::invertMatrix(kTurned), kTurned), kIdentity);
  const AffineMatrix flat{5, 6, 7, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(Zv::invertMatrix(flat), kIdentity);
  // A mirror (determinant -1) is its own inverse: X flipped, offset (4, 0, 0).
  const AffineMatrix mirror{4, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(Zv::invertMatrix(mirror), mirror);
}

TEST(InstanceMatrix, ProductAppliesTheRightMatrixFirst) {
  const AffineMatrix shift{10, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  // shift after turned: offset (11, 2, 3); turned after shift: offset turned(10, 0, 0) = (1, 22, 3).
  EXPECT_EQ(Zv::multiplyMatrix(shift, kTurned)[0], 11);
  EXPECT_EQ(Zv::multiplyMatrix(kTurned, shift)[1], 22);
  // Offset (10, 0, 0), Y stretched by 3. turned after stretch: offset turned(10, 0, 0), axes
  // turned's axes applied to (1, 0, 0), (0, 3, 0), (0, 0, 1). stretch after turned: offset
  // stretch(1, 2, 3), axes stretch's axes applied to turned's.
  const AffineMatrix stretch{10, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1};
  EXPECT_EQ(Zv::multiplyMatrix(kTurned, stretch), (AffineMatrix{1, 22, 3, 0, 2, 0, -6, 0, 0, 0, 0, 2}));
  EXPECT_EQ(Zv::multiplyMatrix(stretch, kTurned), (AffineMatrix{11, 6, 3, 0, 6, 0, -2, 0, 0, 0, 0, 2}));
}

TEST(InstanceMatrix, RelativePlacementInRendererRows) {
  // Source at (1, 2, 3) unturned, instance at (1, 2, 13): a shift of 10 along host Z, which is
  // the renderer's X.
  const AffineMatrix source{1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const AffineMatrix instance{1, 2, 13, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const Zv::InstanceMatrix expected{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  EXPECT_EQ(Zv::relativeInstanceMatrix(source, instance), expected);
  // A singular source: the instance's own matrix in renderer order.
  const AffineMatrix singular{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Zv::InstanceMatrix own{2, 0, 0, 0, 0, 0, 2, 0, 0, -2, 0, 0, 3, 1, 2, 1};
  EXPECT_EQ(Zv::relativeInstanceMatrix(singular, kTurned), own);
}

TEST(InstanceMatrix, RelativePlacementCarriesTurnAndScale) {
  // Source shifted by (1, 2, 3), instance kTurned: offset kTurned(-1, -2, -3) = (5, 0, -3), axes
  // those of kTurned. Rows Z, X, Y, offset, each written (z, x, y).
  const AffineMatrix shifted{1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(Zv::relativeInstanceMatrix(shifted, kTurned),
            (Zv::InstanceMatrix{2, 0, 0, 0, 0, 0, 2, 0, 0, -2, 0, 0, -3, 5, 0, 1}));
  // Source stretched by 2 along X, instance at the origin: the relative X axis is halved.
  const AffineMatrix wide{0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(Zv::relativeInstanceMatrix(wide, kIdentity),
            (Zv::InstanceMatrix{1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

}  // namespace
