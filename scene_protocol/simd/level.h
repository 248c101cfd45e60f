// The instruction-set level of the processor, probed once per process, and the body of the
// kernels (kernels.h) that each level runs. Nothing outside the kernels looks at the level.
//
// Levels are the probe's answer; targets are the bodies that exist. Three vector bodies and a
// portable one: levels 2 to 4 share the AVX body (no AVX2, no FMA), only level 5 runs AVX-512.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace mu::simd {

enum class Level : int32_t {
  Sse2 = 0,       // SSE2 only: the portable body
  Sse4 = 1,       // SSE4.1
  Avx = 2,        // AVX with the operating system saving the 256-bit registers
  Avx2 = 3,       // AVX2 together with F16C and RDRAND
  Avx512Knl = 4,  // AVX-512 F, CD, ER and PF (first many-core generation)
  Avx512Skx = 5,  // AVX-512 F, CD, DQ, BW and VL with the mask and 512-bit state enabled
};

enum class Target : int32_t { Scalar, Sse4, Avx, Avx512Skx };

// The probed level, -1 until the first kernel call (constant-initialised: no start-up code).
// Relaxed: racing first callers probe the same processor and store the same value.
extern std::atomic<int32_t> cachedLevel;

// The processor words the probe reads. xcr0 is meaningful only when leaf 1 reports OSXSAVE
// (ECX bit 27); the probe executes XGETBV only then and leaves 0 otherwise.
struct CpuidWords {
  uint32_t maxBasicLeaf = 0;  // EAX of leaf 0
  uint32_t leaf1Ecx = 0;
  uint32_t leaf1Edx = 0;
  uint32_t leaf7Ebx = 0;  // sub-leaf 0; ignored when maxBasicLeaf < 7
  uint64_t xcr0 = 0;
};

// The level these words describe, or nothing for a processor without SSE2. Pure: the tests
// feed it tables. Leaf 7 counts as zero when the processor's highest basic leaf is below 7 (a
// processor answers an unsupported leaf with another leaf's words).
std::optional<Level> levelFromCpuid(const CpuidWords& words);

// Probes this processor (CPUID, XGETBV). Ends the process without SSE2 (not an x86-64 processor).
Level detectLevel();

// Stores detectLevel() into cachedLevel when it still holds -1. Any thread.
void initLevel();

// The body a level runs: 5 and above AVX-512, 2 to 4 AVX, 1 SSE4, 0 the portable body.
constexpr Target targetForLevel(int32_t level) {
  if (level >= 5) return Target::Avx512Skx;
  if (level >= 2) return Target::Avx;
  if (level == 1) return Target::Sse4;
  return Target::Scalar;
}

// Tests only: makes every later kernel call run the body of `level`, clamped to what this
// processor has; returns the level now in force. Not for concurrent use with kernel calls.
Level forceLevelForTesting(Level level);

// Tests only: back to -1, so the next kernel call probes again.
void resetLevelForTesting();

}  // namespace mu::simd
