// The random values the random-mesh tests build meshes from. Every mapping from the engine's
// output is written out here (no std distributions), so a seed gives the same mesh with any
// standard library.
#pragma once

#include "simd/vector_types.h"

#include <cmath>
#include <cstdint>
#include <random>

namespace zv::test {

class RandomSource {
 public:
  explicit RandomSource(std::uint32_t seed) : rng_(seed) {}

  // 0 to n - 1 (n at least 1).
  std::uint64_t below(std::uint64_t n) { return next64() % n; }
  bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }
  // Uniform in [low, high).
  float uniform(float low, float high) {
    const double unit = static_cast<double>(rng_() >> 8) / static_cast<double>(1u << 24);
    return static_cast<float>(low + (high - low) * unit);
  }
  float sign() { return chance(50) ? 1.0f : -1.0f; }

  // Coordinates often exactly on a mirror plane or within its tolerance (0.0001), or clearly off
  // it, never close to the tolerance.
  float coordinate() {
    switch (below(6)) {
      case 0:
        return 0.0f;
      case 1:
        return chance(50) ? 0.00005f : -0.0002f;
      default:
        return uniform(-2, 2);
    }
  }
  mu::float3 point() { return {coordinate(), coordinate(), coordinate()}; }
  mu::float2 uv() { return {coordinate(), coordinate()}; }
  mu::float4 four() { return {coordinate(), coordinate(), coordinate(), sign()}; }
  // A direction of length 1 (not the zero vector).
  mu::float3 unit() {
    for (;;) {
      const mu::float3 v{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
      const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      if (length > 0.1f && length <= 1) return {v.x / length, v.y / length, v.z / length};
    }
  }

 private:
  std::uint64_t next64() { return (std::uint64_t{rng_()} << 32) | rng_(); }

  std::mt19937 rng_;
};

}  // namespace zv::test
