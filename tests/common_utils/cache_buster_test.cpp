/*
 * Checks that a cache-buster is a raw 32-bit draw reduced modulo 10001, and that it still varies
 * when the generator throws.
 */
#include "cache_buster.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace {

TEST(CacheBuster, MapsRawBitsIntoZeroToTenThousand) {
  // 10000 stays 10000, 10001 wraps to 0, and 0xFFFFFFFF gives 7842.
  for (std::uint32_t bits : {0u, 10000u, 10001u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Zv::drawCacheBuster([bits] { return bits; }), bits % 10001) << bits;
  }
}

TEST(CacheBuster, FallsBackWhenTheSystemGeneratorFails) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 64; ++i) {
    // The explicit return type is needed: a body that only throws would deduce void.
    const std::uint32_t z = Zv::drawCacheBuster([]() -> std::uint32_t { throw std::runtime_error("no entropy"); });
    EXPECT_LE(z, Zv::kCacheBusterMax);
    seen.insert(z);
  }
  // A cache-buster that repeats itself would defeat its purpose.
  EXPECT_GT(seen.size(), 1u);
}

TEST(CacheBuster, SystemDrawsStayInRangeAndVary) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t z = Zv::drawCacheBuster();
    EXPECT_LE(z, Zv::kCacheBusterMax);
    seen.insert(z);
  }
  EXPECT_GT(seen.size(), 1u);
}

}  // namespace
