// The AVX-512 body: sixteen floats per step with mask registers, fused multiply-adds and the
// 14-bit reciprocal estimates in full blocks; the remaining elements of a call run the 12-bit
// reference steps one by one. Its results may therefore differ from the reference in the last
// bits. Level 5 runs it.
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

namespace mu::simd::avx512 {
namespace {

#include "simd/lane1.inl"

struct F16 {
  __m512 v;
};
using M16 = __mmask16;

inline F16 operator+(F16 a, F16 b) { return {_mm512_add_ps(a.v, b.v)}; }
inline F16 operator-(F16 a, F16 b) { return {_mm512_sub_ps(a.v, b.v)}; }
inline F16 operator*(F16 a, F16 b) { return {_mm512_mul_ps(a.v, b.v)}; }
inline F16 operator^(F16 a, F16 b) { return {_mm512_xor_ps(a.v, b.v)}; }
inline F16 mulAdd(F16 a, F16 b, F16 c) { return {_mm512_fmadd_ps(a.v, b.v, c.v)}; }
inline F16 sqrt(F16 a) { return {_mm512_sqrt_ps(a.v)}; }
inline F16 rcp(F16 x) {
  const __m512 r = _mm512_rcp14_ps(x.v);
  return {_mm512_mul_ps(_mm512_fnmadd_ps(x.v, r, _mm512_set1_ps(2.0f)), r)};
}
inline F16 rsqrt(F16 q) {
  const __m512 r = _mm512_rsqrt14_ps(q.v);
  const __m512 e = _mm512_fnmadd_ps(_mm512_mul_ps(q.v, r), r, _mm512_set1_ps(3.0f));
  return {_mm512_mul_ps(_mm512_mul_ps(e, r), _mm512_set1_ps(0.5f))};
}
inline F16 minOf(F16 a, F16 b) { return {_mm512_min_ps(a.v, b.v)}; }
inline F16 maxOf(F16 a, F16 b) { return {_mm512_max_ps(a.v, b.v)}; }
inline F16 absOf(F16 a) { return {_mm512_abs_ps(a.v)}; }
inline M16 lt(F16 a, F16 b) { return _mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OS); }
inline M16 le(F16 a, F16 b) { return _mm512_cmp_ps_mask(a.v, b.v, _CMP_LE_OS); }
inline M16 gt(F16 a, F16 b) { return _mm512_cmp_ps_mask(a.v, b.v, _CMP_GT_OS); }
inline M16 ge(F16 a, F16 b) { return _mm512_cmp_ps_mask(a.v, b.v, _CMP_GE_OS); }
inline F16 select(M16 m, F16 a, F16 b) { return {_mm512_mask_blend_ps(m, b.v, a.v)}; }
inline M16 maskAnd(M16 a, M16 b) { return static_cast<M16>(a & b); }
inline M16 maskOr(M16 a, M16 b) { return static_cast<M16>(a | b); }
inline M16 maskAndNot(M16 a, M16 b) { return static_cast<M16>(a & ~b); }
inline bool any(M16 m) { return m != 0; }

// Sixteen float3 are 48 floats in three vectors a0 a1 a2; float f of the block is element f / 3,
// component f % 3. Each direction is two two-source permutes per vector: the first picks from
// two of the vectors, the second keeps its lanes or takes the third vector's.
struct Permutes3 {
  alignas(64) int32_t first[3][16];
  alignas(64) int32_t second[3][16];
};

constexpr Permutes3 deinterleaveIndices() {  // component c from (a0, a1), then from a2
  Permutes3 p{};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 16; ++k) {
      const int f = 3 * k + c;
      p.first[c][k] = f < 32 ? f : 0;
      p.second[c][k] = f < 32 ? k : 16 + (f - 32);
    }
  return p;
}

constexpr Permutes3 interleaveIndices() {  // vector j from (x, y), then z
  Permutes3 p{};
  for (int j = 0; j < 3; ++j)
    for (int l = 0; l < 16; ++l) {
      const int f = 16 * j + l, k = f / 3, c = f % 3;
      p.first[j][l] = c < 2 ? 16 * c + k : 0;
      p.second[j][l] = c < 2 ? l : 16 + k;
    }
  return p;
}

constexpr Permutes3 toComponents = deinterleaveIndices();
constexpr Permutes3 toElements = interleaveIndices();

inline __m512i indices(const int32_t* table) { return _mm512_load_si512(table); }

// 4x4 transposes within each 128-bit lane: four vectors of one component each become, lane k,
// the elements 4k, 4k + 1, 4k + 2 and 4k + 3; and back.
inline void transposeLanes(__m512& a, __m512& b, __m512& c, __m512& d) {
  const __m512 t0 = _mm512_unpacklo_ps(a, b), t1 = _mm512_unpacklo_ps(c, d);
  const __m512 t2 = _mm512_unpackhi_ps(a, b), t3 = _mm512_unpackhi_ps(c, d);
  a = _mm512_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
  b = _mm512_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
  c = _mm512_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
  d = _mm512_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// The 4x4 transpose of the vectors' 128-bit lanes: lane k of vector j trades places with lane j
// of vector k. Its own inverse.
inline void transposeBlocks(__m512& a, __m512& b, __m512& c, __m512& d) {
  const __m512 t0 = _mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(1, 0, 1, 0));  // a0 a1 b0 b1
  const __m512 t1 = _mm512_shuffle_f32x4(c, d, _MM_SHUFFLE(1, 0, 1, 0));  // c0 c1 d0 d1
  const __m512 t2 = _mm512_shuffle_f32x4(a, b, _MM_SHUFFLE(3, 2, 3, 2));  // a2 a3 b2 b3
  const __m512 t3 = _mm512_shuffle_f32x4(c, d, _MM_SHUFFLE(3, 2, 3, 2));  // c2 c3 d2 d3
  a = _mm512_shuffle_f32x4(t0, t1, _MM_SHUFFLE(2, 0, 2, 0));              // a0 b0 c0 d0
  b = _mm512_shuffle_f32x4(t0, t1, _MM_SHUFFLE(3, 1, 3, 1));              // a1 b1 c1 d1
  c = _mm512_shuffle_f32x4(t2, t3, _MM_SHUFFLE(2, 0, 2, 0));
  d = _mm512_shuffle_f32x4(t2, t3, _MM_SHUFFLE(3, 1, 3, 1));
}

inline __m512i widen(const uint32_t* p) {
  return _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

struct Lanes {
  using F = F16;
  using M = M16;
  static constexpr int W = 16;
  static F16 load(const float* p) { return {_mm512_loadu_ps(p)}; }
  static void store(float* p, F16 v) { _mm512_storeu_ps(p, v.v); }
  static F16 splat(float x) { return {_mm512_set1_ps(x)}; }
  static void load3(const float* p, F16& x, F16& y, F16& z) {
    const __m512 a0 = _mm512_loadu_ps(p), a1 = _mm512_loadu_ps(p + 16), a2 = _mm512_loadu_ps(p + 32);
    F16* out[3] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c) {
      const __m512 ab = _mm512_permutex2var_ps(a0, indices(toComponents.first[c]), a1);
      out[c]->v = _mm512_permutex2var_ps(ab, indices(toComponents.second[c]), a2);
    }
  }
  static void store3(float* p, F16 x, F16 y, F16 z) {
    for (int j = 0; j < 3; ++j) {
      const __m512 xy = _mm512_permutex2var_ps(x.v, indices(toElements.first[j]), y.v);
      _mm512_storeu_ps(p + 16 * j, _mm512_permutex2var_ps(xy, indices(toElements.second[j]), z.v));
    }
  }
  static void load4(const float* p, F16& x, F16& y, F16& z, F16& w) {
    x.v = _mm512_loadu_ps(p), y.v = _mm512_loadu_ps(p + 16), z.v = _mm512_loadu_ps(p + 32);
    w.v = _mm512_loadu_ps(p + 48);
    transposeBlocks(x.v, y.v, z.v, w.v);
    transposeLanes(x.v, y.v, z.v, w.v);
  }
  static void store4(float* p, F16 x, F16 y, F16 z, F16 w) {
    transposeLanes(x.v, y.v, z.v, w.v);
    transposeBlocks(x.v, y.v, z.v, w.v);
    _mm512_storeu_ps(p, x.v), _mm512_storeu_ps(p + 16, y.v), _mm512_storeu_ps(p + 32, z.v);
    _mm512_storeu_ps(p + 48, w.v);
  }
  // 32 words per step into four sums of eight 64-bit lanes, so the adds do not wait on each other.
  static uint64_t sumWords(const uint32_t* data, int32_t n) {
    __m512i s0 = _mm512_setzero_si512(), s1 = s0, s2 = s0, s3 = s0;
    int32_t i = 0;
    for (; n - i >= 32; i += 32) {
      s0 = _mm512_add_epi64(s0, widen(data + i));
      s1 = _mm512_add_epi64(s1, widen(data + i + 8));
      s2 = _mm512_add_epi64(s2, widen(data + i + 16));
      s3 = _mm512_add_epi64(s3, widen(data + i + 24));
    }
    const __m512i s = _mm512_add_epi64(_mm512_add_epi64(s0, s1), _mm512_add_epi64(s2, s3));
    return static_cast<uint64_t>(_mm512_reduce_add_epi64(s)) + Lane1::sumWords(data + i, n - i);
  }
};

#include "simd/kernel_bodies.inl"

}  // namespace

const Bodies table = makeBodies<Lanes>();

}  // namespace mu::simd::avx512
