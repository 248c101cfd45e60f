// The AVX body: eight floats per step, built with -mavx only (no AVX2, no fused multiply-add,
// integer work on 128-bit halves) and without contraction, so it gives the reference's bits.
// Levels 2 to 4 run it.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include "simd/bodies.h"

namespace mu::simd::avx {
namespace {

#include "simd/lane1.inl"
#include "simd/sse_blocks.inl"

struct F8 {
  __m256 v;
};
struct M8 {
  __m256 v;
};

inline F8 operator+(F8 a, F8 b) { return {_mm256_add_ps(a.v, b.v)}; }
inline F8 operator-(F8 a, F8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline F8 operator*(F8 a, F8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline F8 operator^(F8 a, F8 b) { return {_mm256_xor_ps(a.v, b.v)}; }
inline F8 mulAdd(F8 a, F8 b, F8 c) { return a * b + c; }
inline F8 sqrt(F8 a) { return {_mm256_sqrt_ps(a.v)}; }
inline F8 rcp(F8 x) {
  const F8 r = {_mm256_rcp_ps(x.v)};
  return (F8{_mm256_set1_ps(2.0f)} - x * r) * r;
}
inline F8 rsqrt(F8 q) {
  const F8 r = {_mm256_rsqrt_ps(q.v)};
  return ((F8{_mm256_set1_ps(3.0f)} - (q * r) * r) * r) * F8{_mm256_set1_ps(0.5f)};
}
inline F8 minOf(F8 a, F8 b) { return {_mm256_min_ps(a.v, b.v)}; }
inline F8 maxOf(F8 a, F8 b) { return {_mm256_max_ps(a.v, b.v)}; }
inline F8 absOf(F8 a) { return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)}; }
inline M8 lt(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
inline M8 le(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OS)}; }
inline M8 gt(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OS)}; }
inline M8 ge(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OS)}; }
inline F8 select(M8 m, F8 a, F8 b) { return {_mm256_blendv_ps(b.v, a.v, m.v)}; }
inline M8 maskAnd(M8 a, M8 b) { return {_mm256_and_ps(a.v, b.v)}; }
inline M8 maskOr(M8 a, M8 b) { return {_mm256_or_ps(a.v, b.v)}; }
inline M8 maskAndNot(M8 a, M8 b) { return {_mm256_andnot_ps(b.v, a.v)}; }
inline bool any(M8 m) { return _mm256_movemask_ps(m.v) != 0; }

// 4x4 transposes within each 128-bit half: four vectors of one component each (x0..x7, y0..y7,
// ...) become e0 | e4, e1 | e5, e2 | e6, e3 | e7, and back.
inline void transposeHalves(__m256& a, __m256& b, __m256& c, __m256& d) {
  const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpacklo_ps(c, d);
  const __m256 t2 = _mm256_unpackhi_ps(a, b), t3 = _mm256_unpackhi_ps(c, d);
  a = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
  b = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
  c = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
  d = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

inline __m256 lowHalves(__m256 a, __m256 b) { return _mm256_permute2f128_ps(a, b, 0x20); }
inline __m256 highHalves(__m256 a, __m256 b) { return _mm256_permute2f128_ps(a, b, 0x31); }

struct Lanes {
  using F = F8;
  using M = M8;
  static constexpr int W = 8;
  static F8 load(const float* p) { return {_mm256_loadu_ps(p)}; }
  static void store(float* p, F8 v) { _mm256_storeu_ps(p, v.v); }
  static F8 splat(float x) { return {_mm256_set1_ps(x)}; }
  static void load3(const float* p, F8& x, F8& y, F8& z) {
    __m128 x0, y0, z0, x1, y1, z1;
    deinterleave3(p, x0, y0, z0);
    deinterleave3(p + 12, x1, y1, z1);
    x.v = _mm256_set_m128(x1, x0), y.v = _mm256_set_m128(y1, y0), z.v = _mm256_set_m128(z1, z0);
  }
  static void store3(float* p, F8 x, F8 y, F8 z) {
    interleave3(p, _mm256_castps256_ps128(x.v), _mm256_castps256_ps128(y.v), _mm256_castps256_ps128(z.v));
    interleave3(p + 12, _mm256_extractf128_ps(x.v, 1), _mm256_extractf128_ps(y.v, 1),
                _mm256_extractf128_ps(z.v, 1));
  }
  // Eight float4 (e0 e1 | e2 e3 | e4 e5 | e6 e7) to one vector per component and back.
  static void load4(const float* p, F8& x, F8& y, F8& z, F8& w) {
    const __m256 v0 = _mm256_loadu_ps(p), v1 = _mm256_loadu_ps(p + 8);
    const __m256 v2 = _mm256_loadu_ps(p + 16), v3 = _mm256_loadu_ps(p + 24);
    x.v = lowHalves(v0, v2), y.v = highHalves(v0, v2), z.v = lowHalves(v1, v3), w.v = highHalves(v1, v3);
    transposeHalves(x.v, y.v, z.v, w.v);
  }
  static void store4(float* p, F8 x, F8 y, F8 z, F8 w) {
    transposeHalves(x.v, y.v, z.v, w.v);
    _mm256_storeu_ps(p, lowHalves(x.v, y.v)), _mm256_storeu_ps(p + 8, lowHalves(z.v, w.v));
    _mm256_storeu_ps(p + 16, highHalves(x.v, y.v)), _mm256_storeu_ps(p + 24, highHalves(z.v, w.v));
  }
  // Integer work stays on 128-bit halves (no AVX2).
  static uint64_t sumWords(const uint32_t* data, int32_t n) { return sumWords128(data, n); }
};

#include "simd/kernel_bodies.inl"

}  // namespace

const Bodies table = makeBodies<Lanes>();

}  // namespace mu::simd::avx
