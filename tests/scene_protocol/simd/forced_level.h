// Runs the kernels' body of one level: the test is skipped where this processor lacks the level,
// and the level is probed again after the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "simd/level.h"

namespace zv::test {

inline const char* levelName(mu::simd::Level level) {
  switch (level) {
    case mu::simd::Level::Sse2: return "Scalar";
    case mu::simd::Level::Sse4: return "Sse4";
    case mu::simd::Level::Avx: return "Avx";
    case mu::simd::Level::Avx2: return "Avx2";
    case mu::simd::Level::Avx512Knl: return "Avx512Knl";
    case mu::simd::Level::Avx512Skx: return "Avx512Skx";
  }
  return "?";
}

// One level of each body: the portable one, SSE4, AVX and AVX-512.
inline const mu::simd::Level bodyLevels[] = {mu::simd::Level::Sse2, mu::simd::Level::Sse4, mu::simd::Level::Avx,
                                             mu::simd::Level::Avx512Skx};

class ForcedLevel : public testing::TestWithParam<mu::simd::Level> {
 protected:
  void SetUp() override {
    if (mu::simd::forceLevelForTesting(GetParam()) != GetParam()) GTEST_SKIP() << "processor lacks the level";
  }
  void TearDown() override { mu::simd::resetLevelForTesting(); }

  // The AVX-512 body fuses multiply-adds and refines finer estimates: close to, not equal to,
  // the reference. Every other body gives the reference's bits.
  bool exact() const { return GetParam() != mu::simd::Level::Avx512Skx; }

  // Runs fn at the portable body's level and comes back to this test's level.
  template <class Fn>
  auto reference(Fn&& fn) {
    mu::simd::forceLevelForTesting(mu::simd::Level::Sse2);
    auto result = fn();
    mu::simd::forceLevelForTesting(GetParam());
    return result;
  }
};

inline std::string levelParamName(const testing::TestParamInfo<mu::simd::Level>& info) {
  return levelName(info.param);
}

}  // namespace zv::test
