// The processor probe as a pure function over CPUID words, the body each level runs, and the
// level cache.
#include <gtest/gtest.h>

#include <optional>

#include "forced_level.h"
#include "simd/kernels.h"
#include "simd/level.h"

namespace {

using mu::simd::CpuidWords;
using mu::simd::Level;
using mu::simd::Target;

// Leaf 1 ECX bits.
constexpr uint32_t sse41 = 1u << 19, osxsave = 1u << 27, avx = 1u << 28, f16c = 1u << 29, rdrand = 1u << 30;
constexpr uint32_t sse2 = 1u << 26;  // leaf 1 EDX
// Leaf 7 EBX bits.
constexpr uint32_t avx2 = 1u << 5, avx512f = 1u << 16, skxGroup = 0xD0020000u, knlGroup = 0x1C000000u;
// The complete set for the higher levels. The rows that use it differ only in their leaf 7 words,
// the enabled state or the highest leaf.
constexpr uint32_t allLeaf1 = sse41 | osxsave | avx | f16c | rdrand;

// The words are, in order, the highest leaf, leaf 1 ECX, leaf 1 EDX, leaf 7 EBX and the register
// state the system has enabled (0x6 has the 128-bit and 256-bit state on, 0xE7 the AVX-512 state
// too).
struct ProbeCase {
  const char* name;
  CpuidWords words;
  std::optional<Level> level;
};

// A level needs everything below it as well, so a gap stops the climb: AVX-512 flags without AVX2
// give Avx, not Avx2. No level at all is nullopt, which differs from the lowest level, Sse2.
const ProbeCase probeCases[] = {
    {"no SSE2", {1, 0, 0, 0, 0}, std::nullopt},
    {"SSE2 only", {1, 0, sse2, 0, 0}, Level::Sse2},
    {"SSE4.1", {1, sse41, sse2, 0, 0}, Level::Sse4},
    {"AVX without OSXSAVE", {7, sse41 | avx, sse2, avx2, 0}, Level::Sse4},
    {"AVX, 256-bit state off", {7, sse41 | osxsave | avx, sse2, 0, 0x2}, Level::Sse4},
    {"AVX", {7, sse41 | osxsave | avx, sse2, 0, 0x6}, Level::Avx},
    {"AVX2 without RDRAND", {7, sse41 | osxsave | avx | f16c, sse2, avx2, 0x6}, Level::Avx},
    {"AVX2", {7, allLeaf1, sse2, avx2, 0x7}, Level::Avx2},
    {"AVX-512 SKX", {7, allLeaf1, sse2, avx2 | avx512f | skxGroup, 0xE7}, Level::Avx512Skx},
    {"AVX-512 KNL", {7, allLeaf1, sse2, avx2 | avx512f | knlGroup, 0xE7}, Level::Avx512Knl},
    {"AVX-512 state off", {7, allLeaf1, sse2, avx2 | avx512f | skxGroup, 0x7}, Level::Avx2},
    {"AVX-512F without a group", {7, allLeaf1, sse2, avx2 | avx512f, 0xE7}, Level::Avx2},
    {"AVX-512 without AVX2", {7, allLeaf1, sse2, avx512f | skxGroup, 0xE7}, Level::Avx},
    // A processor answers leaf 7 with another leaf's words when its highest leaf is below 7.
    {"leaf 7 unsupported", {6, allLeaf1, sse2, avx2 | avx512f | skxGroup, 0xE7}, Level::Avx},
};

TEST(SimdLevel, ProbeReadsTheLevelFromTheProcessorWords) {
  for (const ProbeCase& c : probeCases) EXPECT_EQ(mu::simd::levelFromCpuid(c.words), c.level) << c.name;
}

TEST(SimdLevel, EachLevelRunsItsTargetsBody) {
  // Indexed by the level's number: levels 2 to 4 share the AVX body, and only level 5 runs the
  // AVX-512 one.
  const Target expected[] = {Target::Scalar, Target::Sse4, Target::Avx, Target::Avx, Target::Avx, Target::Avx512Skx};
  for (int32_t level = 0; level <= 5; ++level) EXPECT_EQ(mu::simd::targetForLevel(level), expected[level]) << level;
}

TEST(SimdLevel, FirstKernelCallStoresTheProbedLevelAndLaterCallsKeepIt) {
  // Earlier tests may have left a level in the cache, and the probe runs only when it is empty.
  mu::simd::resetLevelForTesting();
  const uint32_t words[] = {1, 2};
  EXPECT_EQ(mu::simd::sumWords(words, 2), 3u);
  EXPECT_EQ(mu::simd::cachedLevel.load(), static_cast<int32_t>(mu::simd::detectLevel()));

  // Sse2 is stored as 0, which differs from the probed level on a processor with SSE4.1 or better,
  // so a second probe would show in the check below.
  mu::simd::forceLevelForTesting(Level::Sse2);  // a probe would overwrite this
  EXPECT_EQ(mu::simd::sumWords(words, 2), 3u);
  EXPECT_EQ(mu::simd::cachedLevel.load(), 0);
  // Clears the forced level, which would otherwise stay in force for later tests in this process.
  mu::simd::resetLevelForTesting();
}

TEST(SimdLevel, ForcingIsClampedToTheProcessor) {
  const Level detected = mu::simd::detectLevel();
  // Asking for the highest level returns what the processor has, so the test holds on every
  // machine. Sse2 is the lowest level and is not clamped.
  EXPECT_EQ(mu::simd::forceLevelForTesting(Level::Avx512Skx), detected);
  EXPECT_EQ(mu::simd::forceLevelForTesting(Level::Sse2), Level::Sse2);
  mu::simd::resetLevelForTesting();
}

}  // namespace
