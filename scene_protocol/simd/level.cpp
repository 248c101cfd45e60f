// The processor probe. Bits of CPUID leaf 1 (ECX, EDX), leaf 7 sub-leaf 0 (EBX) and XCR0:
//   leaf 1 ECX: 19 SSE4.1, 27 OSXSAVE, 28 AVX, 29 F16C, 30 RDRAND; EDX: 26 SSE2
//   leaf 7 EBX: 5 AVX2, 16 AVX512F, 17 DQ, 26 PF, 27 ER, 28 CD, 30 BW, 31 VL
//   XCR0: 1 SSE, 2 AVX (upper 128 bits), 5 opmask, 6 upper 256 bits of ZMM0-15, 7 ZMM16-31
// Each test falls through to the next narrower one: AVX-512F without either AVX-512 group is
// tested for AVX next, AVX without the operating system's 256-bit state for SSE4.1 next.
#include "simd/level.h"

#include <cpuid.h>

#include <algorithm>
#include <cstdlib>

namespace mu::simd {

constinit std::atomic<int32_t> cachedLevel{-1};

namespace {

constexpr bool allSet(uint64_t word, uint64_t mask) { return (word & mask) == mask; }

constexpr uint32_t osxsaveBit = 1u << 27;
constexpr uint32_t avx2Bit = 1u << 5;
constexpr uint32_t avx512fBit = 1u << 16;

std::optional<Level> avx512Level(uint32_t ebx, uint64_t xcr0) {
  if (!allSet(ebx, avx2Bit | avx512fBit) || !allSet(xcr0, 0xE6)) return std::nullopt;
  if (allSet(ebx, 0xD0020000)) return Level::Avx512Skx;  // DQ, CD, BW, VL
  if (allSet(ebx, 0x1C000000)) return Level::Avx512Knl;  // PF, ER, CD
  return std::nullopt;
}

std::optional<Level> avxLevel(uint32_t ecx, uint32_t ebx, uint64_t xcr0) {
  if (!allSet(ecx, 0x18000000) || !allSet(xcr0, 0x6)) return std::nullopt;  // OSXSAVE, AVX
  return allSet(ebx, avx2Bit) && allSet(ecx, 0x60000000) ? Level::Avx2 : Level::Avx;
}

uint64_t readXcr0() {
  uint32_t low = 0;
  uint32_t high = 0;
  // XGETBV with ECX 0, spelled as bytes so no target flag is needed for it.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
}

}  // namespace

std::optional<Level> levelFromCpuid(const CpuidWords& words) {
  const uint32_t ecx = words.leaf1Ecx;
  const uint32_t ebx = words.maxBasicLeaf >= 7 ? words.leaf7Ebx : 0;
  if (ecx & osxsaveBit) {
    if (auto level = avx512Level(ebx, words.xcr0)) return level;
    if (auto level = avxLevel(ecx, ebx, words.xcr0)) return level;
  }
  if (ecx & (1u << 19)) return Level::Sse4;
  if (words.leaf1Edx & (1u << 26)) return Level::Sse2;
  return std::nullopt;
}

Level detectLevel() {
  CpuidWords words;
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0, eax, ebx, ecx, edx);
  words.maxBasicLeaf = eax;
  if (words.maxBasicLeaf >= 1) {
    __cpuid(1, eax, ebx, ecx, edx);
    words.leaf1Ecx = ecx;
    words.leaf1Edx = edx;
  }
  if (words.maxBasicLeaf >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    words.leaf7Ebx = ebx;
  }
  if (words.leaf1Ecx & osxsaveBit) words.xcr0 = readXcr0();
  const std::optional<Level> level = levelFromCpuid(words);
  if (!level) std::abort();
  return *level;
}

void initLevel() {
  if (cachedLevel.load(std::memory_order_relaxed) == -1)
    cachedLevel.store(static_cast<int32_t>(detectLevel()), std::memory_order_relaxed);
}

Level forceLevelForTesting(Level level) {
  const Level forced = std::min(level, detectLevel());
  cachedLevel.store(static_cast<int32_t>(forced), std::memory_order_relaxed);
  return forced;
}

void resetLevelForTesting() { cachedLevel.store(-1, std::memory_order_relaxed); }

}  // namespace mu::simd
