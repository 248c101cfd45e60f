// The mu wrappers: element counts become the kernels' float counts, counts that do not fit the
// kernels' int32 are refused, and bufferHash counts whole words only.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "simd/vector_ops.h"

namespace {

using namespace mu;

// The only difference sits in the last component of the last element, float 19 of 20. A wrapper
// that passed 5 or 15 instead of 4 * 5 floats would miss it, and a count of 4 elements leaves it
// out.
TEST(VectorOps, WrappersCoverEveryComponentOfEveryElement) {
  std::vector<float4> a(5, float4{1, 1, 1, 1}), b(5, float4{1, 1, 1, 1}), out(5);
  b[4].w = 3;
  EXPECT_FALSE(nearEqualFloat4(a.data(), b.data(), 5, 0.5f));
  EXPECT_TRUE(nearEqualFloat4(a.data(), b.data(), 4, 0.5f));
  ASSERT_TRUE(lerpFloat4(out.data(), a.data(), b.data(), 5, 0.5f));
  EXPECT_EQ(out[4].w, 2.0f);

  std::vector<float3> points(5, float3{1, 2, 3});
  ASSERT_TRUE(scaleFloat3(points.data(), 2.0f, 5));
  ASSERT_TRUE(negateXFloat3(points.data(), 5));
  EXPECT_EQ(points[4].x, -2.0f);
  EXPECT_EQ(points[4].z, 6.0f);

  std::vector<float2> uvA(3, float2{0, 0}), uvB(3, float2{0, 0});
  uvB[2].y = 1;
  EXPECT_FALSE(nearEqualFloat2(uvA.data(), uvB.data(), 3, 0.5f));
}

// 3 * 0x40000000 is 3221225472, and 4 * 0x20000000 is 2^31, one more than an int32 holds. The
// product must be checked before it is narrowed, or it would reach the kernel as a negative count.
TEST(VectorOps, CountsBeyondTheKernelsRangeAreRefused) {
  float3 untouched{1, 2, 3};
  EXPECT_FALSE(scaleFloat3(&untouched, 2.0f, 0x40000000u));  // 3n floats above 2^31 - 1
  EXPECT_FALSE(negateXFloat3(&untouched, 0x80000000u));
  EXPECT_FALSE(normalizeFloat3(&untouched, 0xFFFFFFFFu));
  EXPECT_FALSE(nearEqualFloat4(nullptr, nullptr, 0x20000000u, 1.0f));
  EXPECT_FALSE(computeNormals(&untouched, nullptr, nullptr, 0x80000000u, 1));
  EXPECT_EQ(untouched.x, 1.0f);
  EXPECT_TRUE(nearEqualFloat3(nullptr, nullptr, 0, 1.0f));
}

TEST(VectorOps, BufferHashSumsWholeWordsOnly) {
  // The lead byte shifts the data off alignment. After it come the little-endian words 1 and 2,
  // then three spare bytes: 7 bytes hold one whole word, 8 and 11 bytes hold two.
  const unsigned char bytes[] = {0xAA, 1, 0, 0, 0, 2, 0, 0, 0, 9, 9, 9};
  EXPECT_EQ(bufferHash(bytes + 1, 8), 3u);  // any alignment
  EXPECT_EQ(bufferHash(bytes + 1, 7), 1u);
  EXPECT_EQ(bufferHash(bytes + 1, 11), 3u);
  EXPECT_EQ(bufferHash(bytes, 0), 0u);
}

}  // namespace
