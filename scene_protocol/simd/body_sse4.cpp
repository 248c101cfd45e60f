// The SSE4 body: four floats per step (SSE up to SSE4.1, built with -msse4.1 and without
// contraction into fused multiply-adds, so it gives the reference's bits).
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

namespace mu::simd::sse4 {
namespace {

#include "simd/lane1.inl"

struct F4 {
  __m128 v;
};
struct M4 {
  __m128 v;
};

inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F4 operator^(F4 a, F4 b) { return {_mm_xor_ps(a.v, b.v)}; }
inline F4 mulAdd(F4 a, F4 b, F4 c) { return a * b + c; }
inline F4 sqrt(F4 a) { return {_mm_sqrt_ps(a.v)}; }
inline F4 rcp(F4 x) {
  const F4 r = {_mm_rcp_ps(x.v)};
  return (F4{_mm_set1_ps(2.0f)} - x * r) * r;
}
inline F4 rsqrt(F4 q) {
  const F4 r = {_mm_rsqrt_ps(q.v)};
  return ((F4{_mm_set1_ps(3.0f)} - (q * r) * r) * r) * F4{_mm_set1_ps(0.5f)};
}
inline F4 minOf(F4 a, F4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline F4 maxOf(F4 a, F4 b) { return {_mm_max_ps(a.v, b.v)}; }
inline F4 absOf(F4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
inline M4 lt(F4 a, F4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline M4 le(F4 a, F4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline M4 gt(F4 a, F4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline M4 ge(F4 a, F4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline F4 select(M4 m, F4 a, F4 b) { return {_mm_blendv_ps(b.v, a.v, m.v)}; }
inline M4 maskAnd(M4 a, M4 b) { return {_mm_and_ps(a.v, b.v)}; }
inline M4 maskOr(M4 a, M4 b) { return {_mm_or_ps(a.v, b.v)}; }
inline M4 maskAndNot(M4 a, M4 b) { return {_mm_andnot_ps(b.v, a.v)}; }
inline bool any(M4 m) { return _mm_movemask_ps(m.v) != 0; }

// Four float3 (x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3) to one vector per component and back.
inline void deinterleave3(__m128 a0, __m128 a1, __m128 a2, __m128& x, __m128& y, __m128& z) {
  const __m128 xy = _mm_shuffle_ps(a1, a2, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
  const __m128 yz = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
  x = _mm_shuffle_ps(a0, xy, _MM_SHUFFLE(2, 0, 3, 0));
  y = _mm_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0));
  z = _mm_shuffle_ps(yz, a2, _MM_SHUFFLE(3, 0, 3, 1));
}

inline void interleave3(__m128 x, __m128 y, __m128 z, __m128& a0, __m128& a1, __m128& a2) {
  const __m128 xy01 = _mm_unpacklo_ps(x, y);  // x0 y0 x1 y1
  const __m128 xy23 = _mm_unpackhi_ps(x, y);  // x2 y2 x3 y3
  a0 = _mm_shuffle_ps(xy01, _mm_unpacklo_ps(z, x), _MM_SHUFFLE(3, 0, 1, 0));  // x0 y0 z0 x1
  a1 = _mm_shuffle_ps(_mm_shuffle_ps(xy01, z, _MM_SHUFFLE(1, 1, 3, 3)), xy23,
                      _MM_SHUFFLE(1, 0, 2, 0));                                // y1 z1 x2 y2
  a2 = _mm_shuffle_ps(_mm_shuffle_ps(z, x, _MM_SHUFFLE(3, 3, 2, 2)), _mm_shuffle_ps(y, z, _MM_SHUFFLE(3, 3, 3, 3)),
                      _MM_SHUFFLE(2, 0, 2, 0));                                // z2 x3 y3 z3
}

struct Lanes {
  using F = F4;
  using M = M4;
  static constexpr int W = 4;
  static F4 load(const float* p) { return {_mm_loadu_ps(p)}; }
  static void store(float* p, F4 v) { _mm_storeu_ps(p, v.v); }
  static F4 splat(float x) { return {_mm_set1_ps(x)}; }
  static void load3(const float* p, F4& x, F4& y, F4& z) {
    deinterleave3(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8), x.v, y.v, z.v);
  }
  static void store3(float* p, F4 x, F4 y, F4 z) {
    __m128 a0, a1, a2;
    interleave3(x.v, y.v, z.v, a0, a1, a2);
    _mm_storeu_ps(p, a0), _mm_storeu_ps(p + 4, a1), _mm_storeu_ps(p + 8, a2);
  }
  static void load4(const float* p, F4& x, F4& y, F4& z, F4& w) {
    x.v = _mm_loadu_ps(p), y.v = _mm_loadu_ps(p + 4), z.v = _mm_loadu_ps(p + 8), w.v = _mm_loadu_ps(p + 12);
    _MM_TRANSPOSE4_PS(x.v, y.v, z.v, w.v);
  }
  static void store4(float* p, F4 x, F4 y, F4 z, F4 w) {
    _MM_TRANSPOSE4_PS(x.v, y.v, z.v, w.v);
    _mm_storeu_ps(p, x.v), _mm_storeu_ps(p + 4, y.v), _mm_storeu_ps(p + 8, z.v), _mm_storeu_ps(p + 12, w.v);
  }
  // Two 64-bit sums per accumulator; each step widens four words with zero-extending moves.
  static uint64_t sumWords(const uint32_t* data, int32_t n) {
    __m128i s0 = _mm_setzero_si128(), s1 = _mm_setzero_si128();
    int32_t i = 0;
    for (; n - i >= 4; i += 4) {
      const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      s0 = _mm_add_epi64(s0, _mm_cvtepu32_epi64(words));
      s1 = _mm_add_epi64(s1, _mm_cvtepu32_epi64(_mm_unpackhi_epi64(words, words)));
    }
    const __m128i s = _mm_add_epi64(s0, s1);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(s)) + static_cast<uint64_t>(_mm_extract_epi64(s, 1)) +
           Lane1::sumWords(data + i, n - i);
  }
};

#include "simd/kernel_bodies.inl"

}  // namespace

const Bodies table = makeBodies<Lanes>();

}  // namespace mu::simd::sse4
