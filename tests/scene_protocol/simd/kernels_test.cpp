// Every element-wise kernel at every body against the portable body, over counts around the 4,
// 8 and 16 lane blocks, with inputs and outputs off 16-byte alignment and a guard after the
// output that no kernel may touch; then the behaviours the kernels promise, checked by value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "forced_level.h"
#include "simd/kernels.h"

namespace {

using namespace mu;
using zv::test::ForcedLevel;

// Each multiple of 16 has neighbours on both sides, so a kernel runs with whole blocks only, with
// one element over and with one short. 49 is three blocks of 16 plus one element, and 0 must leave
// the output alone.
constexpr int32_t counts[] = {0, 1, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100};
// Counted in floats and as wide as the largest block, so a full 16-lane store that starts at the
// first float after the output still lands in memory the test owns and can check.
constexpr size_t guard = 16;
constexpr uint32_t sentinel = 0x7FC0DEADu;  // a NaN no kernel computes

// Up to 4 floats per element for n elements, starting one float past a 16-byte boundary.
struct Buffers {
  // Seeding with n gives two Buffers of the same n identical inputs. The comparisons depend on
  // this, because the expected and the actual run each get their own Buffers.
  explicit Buffers(int32_t n) : a(storage(n)), b(storage(n)), out(storage(n)) {
    std::mt19937 random(static_cast<uint32_t>(n));
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    for (float& f : a) f = value(random);
    for (float& f : b) f = value(random);
    // The whole vector is filled, including the float before outAt(), so a write in front of the
    // output shows up as a difference from the reference run as well.
    for (float& f : out) f = std::bit_cast<float>(sentinel);
  }
  // One lead float, four floats per element and the guard: n = 5 gives 1 + 20 + 16 = 37. Kernels
  // of width 1 or 3 use less of it, and the rest then acts as more guard.
  static std::vector<float> storage(int32_t n) { return std::vector<float>(1 + 4 * static_cast<size_t>(n) + guard); }
  float* outAt() { return out.data() + 1; }
  const float* aAt() const { return a.data() + 1; }
  const float* bAt() const { return b.data() + 1; }
  std::vector<float> a, b, out;
};

// Views the float storage as float3 or float4, which holds only while those types are packed
// floats without padding.
template <class T>
T* as(float* p) {
  return reinterpret_cast<T*>(p);
}
template <class T>
const T* as(const float* p) {
  return reinterpret_cast<const T*>(p);
}

// Four floats per row with the translation in the last row: x' = m[0]x + m[4]y + m[8]z + m[12].
// The nine upper factors are not symmetric, so a kernel that swaps rows and columns gives other
// results.
const float matrix[16] = {0.0f, 1.5f, 0.25f, 0.0f, -1.5f, 0.0f, 0.5f, 0.0f,
                          0.125f, 0.75f, 2.0f, 0.0f, 10.0f, 20.0f, 30.0f, 1.0f};

struct KernelCase {
  const char* name;
  // Sets where the untouched floats begin: width 3 and n = 5 leave everything from index 1 + 15 =
  // 16 unwritten. 0 marks a kernel whose result size does not grow with n. It skips the sentinel
  // loop and relies on the comparison with the reference alone.
  size_t width;  // output floats per element
  bool exact;    // no multiply-add or estimate: the same bits at every body
  std::function<void(Buffers&, int32_t)> run;
};

// The input copied into the output first, for the in-place kernels.
void copyIn(Buffers& io, int32_t n, size_t width) {
  // Copies only the floats the kernel may change, so the sentinels after them survive: n = 5 at
  // width 3 copies 60 bytes.
  std::memcpy(io.outAt(), io.aAt(), static_cast<size_t>(n) * width * sizeof(float));
}

const KernelCase kernelCases[] = {
    {"lerpFloats", 1, false, [](Buffers& io, int32_t n) { simd::lerpFloats(io.outAt(), io.aAt(), io.bAt(), n, 0.3f); }},
    {"lerpNormalize3", 3, false,
     [](Buffers& io, int32_t n) {
       simd::lerpNormalize3(as<float3>(io.outAt()), as<float3>(io.aAt()), as<float3>(io.bAt()), n, 0.3f);
     }},
    {"lerpTangents4", 4, false,
     [](Buffers& io, int32_t n) {
       simd::lerpTangents4(as<float4>(io.outAt()), as<float4>(io.aAt()), as<float4>(io.bAt()), n, 0.7f);
     }},
    {"normalize3", 3, false,
     [](Buffers& io, int32_t n) {
       copyIn(io, n, 3);
       simd::normalize3(as<float3>(io.outAt()), n);
     }},
    {"scaleFloats", 1, true,
     [](Buffers& io, int32_t n) {
       copyIn(io, n, 1);
       simd::scaleFloats(io.outAt(), 1.7f, n);
     }},
    {"negateX3", 3, true,
     [](Buffers& io, int32_t n) {
       copyIn(io, n, 3);
       simd::negateX3(as<float3>(io.outAt()), n);
     }},
    {"negateX4", 4, true,
     [](Buffers& io, int32_t n) {
       copyIn(io, n, 4);
       simd::negateX4(as<float4>(io.outAt()), n);
     }},
    {"transformPoints3", 3, false,
     [](Buffers& io, int32_t n) { simd::transformPoints3(matrix, as<float3>(io.aAt()), as<float3>(io.outAt()), n); }},
    {"transformPoints3 in place", 3, false,
     [](Buffers& io, int32_t n) {
       copyIn(io, n, 3);
       // Source and destination are the same pointer, so the kernel has to load an element, or a
       // whole block, before it stores over it.
       simd::transformPoints3(matrix, as<float3>(io.outAt()), as<float3>(io.outAt()), n);
     }},
    {"transformVectors3", 3, false,
     [](Buffers& io, int32_t n) { simd::transformVectors3(matrix, as<float3>(io.aAt()), as<float3>(io.outAt()), n); }},
    {"minMaxFloat3", 0, true,
     [](Buffers& io, int32_t n) {
       // The minimum goes to output floats 0 to 2 and the maximum to floats 3 to 5. That is more
       // than 3n floats for n = 1, hence the width of 0.
       simd::minMaxFloat3(as<float3>(io.aAt()), n, as<float3>(io.outAt()), as<float3>(io.outAt() + 3));
     }},
    {"sumWords", 0, true,
     [](Buffers& io, int32_t n) {
       // Reads all 4n input floats as plain 32-bit words, up to 400 of them at n = 100.
       const uint64_t sum = simd::sumWords(as<uint32_t>(io.aAt()), 4 * n);
       // The 64-bit sum fills two output floats by memcpy, since outAt() is not aligned for a
       // uint64_t. With n = 0 the output keeps its sentinels.
       if (n > 0) std::memcpy(io.outAt(), &sum, sizeof sum);
     }},
};

// Equal bits, or (when not exact) within a relative 1e-5 of the reference; NaN matches NaN.
void expectSame(const std::vector<float>& expected, const std::vector<float>& actual, bool exact) {
  // A failed ASSERT leaves only this helper, so the caller goes on to its own checks.
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const float e = expected[i], a = actual[i];
    // Bits are compared for the guard and wherever the expected value is NaN, because ASSERT_NEAR
    // fails on NaN. That also covers the sentinels in front of the guard.
    if (exact || std::isnan(e) || i >= expected.size() - guard) {
      ASSERT_EQ(std::bit_cast<uint32_t>(e), std::bit_cast<uint32_t>(a)) << "float " << i << ": " << e << " vs " << a;
    } else {
      // The 1 + |e| keeps the tolerance usable near zero: e = 0 allows 0.00001, e = 300 allows
      // 0.00301.
      ASSERT_NEAR(e, a, 1e-5f * (1.0f + std::fabs(e))) << "float " << i;
    }
  }
}

using ElementKernels = ForcedLevel;

TEST_P(ElementKernels, MatchThePortableBodyAtEveryCountAndWriteNothingPastTheEnd) {
  for (const KernelCase& kernel : kernelCases)
    for (int32_t n : counts) {
      SCOPED_TRACE(testing::Message() << kernel.name << ", n = " << n);
      Buffers expected(n), actual(n);
      // The comma expression gives the lambda an int to return, as run itself returns void.
      reference([&] { return kernel.run(expected, n), 0; });
      kernel.run(actual, n);
      // The suite's exact() decides here, not the row's flag. The stricter comparison for flagged
      // kernels is made by the next test.
      expectSame(expected.out, actual.out, exact());
      // Past the n elements the sentinel stays, also where this body is the portable one.
      for (size_t i = 1 + kernel.width * static_cast<size_t>(n); kernel.width > 0 && i < actual.out.size(); ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(actual.out[i]), sentinel) << "float " << i;
    }
}

// Kernels whose arithmetic has no multiply-add or estimate give the same bits at every body.
TEST_P(ElementKernels, ExactKernelsAreExactInEveryBody) {
  for (const KernelCase& kernel : kernelCases) {
    if (!kernel.exact) continue;
    SCOPED_TRACE(kernel.name);
    // 49 elements fill three 16-element blocks and leave one over, so block code and tail code
    // must agree to the bit.
    Buffers expected(49), actual(49);
    reference([&] { return kernel.run(expected, 49), 0; });
    kernel.run(actual, 49);
    expectSame(expected.out, actual.out, true);
  }
}

// The expected values are computed in double from the formulas, so an error that all bodies share,
// the portable one included, still shows.
TEST_P(ElementKernels, AgreeWithExactArithmetic) {
  Buffers io(33);
  const float* a = io.aAt();
  const float* b = io.bAt();
  simd::lerpNormalize3(as<float3>(io.outAt()), as<float3>(a), as<float3>(b), 33, 0.25f);
  for (size_t i = 0; i < 33; ++i) {
    double v[3], length = 0;
    for (size_t c = 0; c < 3; ++c) {
      // The factor 0.25 weighs b and the remaining 0.75 weighs a. Swapped inputs would fail here.
      v[c] = 0.25 * b[3 * i + c] + 0.75 * a[3 * i + c];
      length += v[c] * v[c];
    }
    for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(io.outAt()[3 * i + c], v[c] / std::sqrt(length), 2e-6) << i;
  }
  simd::transformPoints3(matrix, as<float3>(a), as<float3>(io.outAt()), 17);
  for (size_t i = 0; i < 17; ++i)
    for (size_t c = 0; c < 3; ++c) {
      const double expected = double(matrix[c]) * a[3 * i] + double(matrix[4 + c]) * a[3 * i + 1] +
                              double(matrix[8 + c]) * a[3 * i + 2] + matrix[12 + c];
      // The bound is absolute because results grow with the matrix: with inputs up to 10, z can
      // reach 2.5 + 5 + 20 + 30 = 57.5.
      EXPECT_NEAR(io.outAt()[3 * i + c], expected, 1e-4) << i;
    }
}

// A zero vector has length 0, and its components must come out as NaN rather than 0. Elements 0
// and 16 lie in the first block of 16 and just past it.
TEST_P(ElementKernels, ZeroVectorsNormaliseToNaN) {
  std::vector<float3> data(17, float3{0, 0, 0});
  // One usable vector among zero vectors: length 5 gives 0.6 and 0.8, so the NaNs must not spread
  // to other elements of the same block.
  data[5] = {0, 3, 4};
  simd::normalize3(data.data(), 17);
  EXPECT_TRUE(std::isnan(data[0].x) && std::isnan(data[0].y) && std::isnan(data[16].z));
  EXPECT_NEAR(data[5].y, 0.6f, 1e-6f);
  EXPECT_NEAR(data[5].z, 0.8f, 1e-6f);
}

// The kernel has to flip the sign bit: computing 0 - x would turn 0 into +0. The test uses signbit
// because -0 == 0 is true.
TEST_P(ElementKernels, NegateXFlipsTheSignOfZeroToo) {
  std::vector<float4> data(17, float4{0.0f, 1.0f, 2.0f, 3.0f});
  data[16].x = -2.5f;
  simd::negateX4(data.data(), 17);
  EXPECT_TRUE(std::signbit(data[0].x));
  EXPECT_TRUE(std::signbit(data[15].x));
  EXPECT_EQ(data[16].x, 2.5f);
  EXPECT_EQ(data[16].w, 3.0f);
}

// Point (1, 2, 3) becomes x = 2 * 1 + 10 = 12 and z = 2 * 3 + 30 = 36, while as a vector its y is
// 2 * 2 = 4 without the 20. These small integers are exact in float, so EXPECT_EQ holds at every
// body.
TEST_P(ElementKernels, TransformUsesRowThreeAsTranslation) {
  const float translateScale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
  std::vector<float3> points(17, float3{1, 2, 3}), moved(17), turned(17);
  simd::transformPoints3(translateScale, points.data(), moved.data(), 17);
  simd::transformVectors3(translateScale, points.data(), turned.data(), 17);
  for (size_t i : {size_t{0}, size_t{16}}) {
    EXPECT_EQ(moved[i].x, 12.0f);
    EXPECT_EQ(moved[i].z, 36.0f);
    EXPECT_EQ(turned[i].y, 4.0f);
  }
}

// A pair counts as different when |a - b| >= eps. Equal values therefore differ at eps 0, and a
// NaN passes as equal because comparisons with it are false.
struct NearEqualCase {
  float a, b, eps;
  bool equal;
};

// 1.0 against 1.001 is not within 0.001: in float the difference is 0.00100004673.
const NearEqualCase nearEqualCases[] = {
    {1.0f, 1.0009f, 0.001f, true},
    {1.0f, 1.001f, 0.001f, false},
    {1.0f, 1.0f, 0.0f, false},
    {1.0f, std::numeric_limits<float>::quiet_NaN(), 0.001f, true},
    {-3.0f, 3.0f, 7.0f, true},
};

TEST_P(ElementKernels, NearEqualFindsTheOnePairAtAnyPosition) {
  for (const NearEqualCase& c : nearEqualCases)
    for (int32_t n : {1, 7, 17, 33})
      for (int32_t at : {0, n / 2, n - 1}) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << ", n " << n << " at " << at);
        // One extra float in front lets the kernel start at data() + 1, off alignment. The filler
        // pairs are identical, so for a positive eps only the planted pair can decide the result.
        std::vector<float> a(n + 1, 5.0f), b(n + 1, 5.0f);
        a[at + 1] = c.a;
        b[at + 1] = c.b;
        EXPECT_EQ(simd::nearEqualFloats(a.data() + 1, b.data() + 1, n, c.eps), c.equal);
      }
  // Without pairs there is nothing that differs, so the answer is true even at eps 0, and the null
  // pointers are not read.
  EXPECT_TRUE(simd::nearEqualFloats(nullptr, nullptr, 0, 0.0f));
}

TEST_P(ElementKernels, SumWordsWidensEveryWordAndWraps) {
  std::vector<uint32_t> words(40, 0xFFFFFFFFu);
  // The sum is 171798691800, far above 32 bits. Adding in 32-bit lanes would wrap to 2^32 - 40.
  EXPECT_EQ(simd::sumWords(words.data(), 40), 40 * uint64_t{0xFFFFFFFFu});
  EXPECT_EQ(simd::sumWords(words.data(), 0), 0u);
  // 2^32 words of 2^32 - 1 would not fit in one call; wrapping shows on a running sum instead.
  EXPECT_EQ(simd::sumWords(words.data(), 1) + std::numeric_limits<uint64_t>::max(), 0xFFFFFFFEu);
}

TEST_P(ElementKernels, MinMaxWithNoElementsLeavesTheOutputs) {
  float3 low{7, 7, 7}, high{8, 8, 8};
  simd::minMaxFloat3(nullptr, 0, &low, &high);
  EXPECT_EQ(low.x, 7.0f);
  EXPECT_EQ(high.z, 8.0f);
  // Each extreme that is checked comes from a different point: x = -3 from the second, y = -5 from
  // the first, z = 9 from the third.
  const std::vector<float3> points = {{1, -5, 2}, {-3, 4, 0}, {2, 1, 9}};
  simd::minMaxFloat3(points.data(), 3, &low, &high);
  EXPECT_EQ(low.x, -3.0f);
  EXPECT_EQ(low.y, -5.0f);
  EXPECT_EQ(high.z, 9.0f);
}

// A count above 2^31 - 1 arrives as a negative int32: nothing is read or written.
TEST_P(ElementKernels, NegativeCountsAreRefused) {
  float guardValue = 1.0f;
  simd::scaleFloats(&guardValue, 2.0f, -1);
  simd::lerpFloats(&guardValue, nullptr, nullptr, std::numeric_limits<int32_t>::min(), 0.5f);
  EXPECT_EQ(guardValue, 1.0f);
  EXPECT_EQ(simd::sumWords(nullptr, -4), 0u);
  // A refused count gives false, unlike a count of 0, so a caller never takes buffers that were
  // not compared for equal ones.
  EXPECT_FALSE(simd::nearEqualFloats(nullptr, nullptr, -3, 1.0f));
}

INSTANTIATE_TEST_SUITE_P(Bodies, ElementKernels, testing::ValuesIn(zv::test::bodyLevels), zv::test::levelParamName);

}  // namespace
