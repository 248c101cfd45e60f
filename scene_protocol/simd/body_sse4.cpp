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
#include "simd/sse_blocks.inl"

struct F4 {
  __m128 v;
};
// A type of its own for comparison results, so a mask cannot be passed where numbers are expected
// although both wrap the same register type.
struct M4 {
  __m128 v;
};

inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F4 operator^(F4 a, F4 b) { return {_mm_xor_ps(a.v, b.v)}; }
// Rounds after the multiplication and again after the addition; a fused instruction would round
// once and could differ in the last bit.
inline F4 mulAdd(F4 a, F4 b, F4 c) { return a * b + c; }
inline F4 sqrt(F4 a) { return {_mm_sqrt_ps(a.v)}; }
// One Newton step roughly squares the estimate's relative error. For x = 4 and r = 0.2499: 2 -
// 0.9996 = 1.0004, times r gives 0.24999996.
inline F4 rcp(F4 x) {
  const F4 r = {_mm_rcp_ps(x.v)};
  return (F4{_mm_set1_ps(2.0f)} - x * r) * r;
}
inline F4 rsqrt(F4 q) {
  const F4 r = {_mm_rsqrt_ps(q.v)};
  return ((F4{_mm_set1_ps(3.0f)} - (q * r) * r) * r) * F4{_mm_set1_ps(0.5f)};
}
// MINPS and MAXPS return the second operand when either one is NaN, so operand order matters:
// minOf(NaN, 1) is 1, minOf(1, NaN) is NaN.
inline F4 minOf(F4 a, F4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline F4 maxOf(F4 a, F4 b) { return {_mm_max_ps(a.v, b.v)}; }
inline F4 absOf(F4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
inline M4 lt(F4 a, F4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline M4 le(F4 a, F4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline M4 gt(F4 a, F4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline M4 ge(F4 a, F4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
// The blend takes its second operand where the mask lane's sign bit is set, hence b before a.
inline F4 select(M4 m, F4 a, F4 b) { return {_mm_blendv_ps(b.v, a.v, m.v)}; }
inline M4 maskAnd(M4 a, M4 b) { return {_mm_and_ps(a.v, b.v)}; }
inline M4 maskOr(M4 a, M4 b) { return {_mm_or_ps(a.v, b.v)}; }
// The instruction complements its first operand, so the swap yields a AND NOT b.
inline M4 maskAndNot(M4 a, M4 b) { return {_mm_andnot_ps(b.v, a.v)}; }
inline bool any(M4 m) { return _mm_movemask_ps(m.v) != 0; }

struct Lanes {
  using F = F4;
  using M = M4;
  static constexpr int W = 4;
  static F4 load(const float* p) { return {_mm_loadu_ps(p)}; }
  static void store(float* p, F4 v) { _mm_storeu_ps(p, v.v); }
  static F4 splat(float x) { return {_mm_set1_ps(x)}; }
  static void load3(const float* p, F4& x, F4& y, F4& z) { deinterleave3(p, x.v, y.v, z.v); }
  static void store3(float* p, F4 x, F4 y, F4 z) { interleave3(p, x.v, y.v, z.v); }
  static void load4(const float* p, F4& x, F4& y, F4& z, F4& w) {
    x.v = _mm_loadu_ps(p), y.v = _mm_loadu_ps(p + 4), z.v = _mm_loadu_ps(p + 8), w.v = _mm_loadu_ps(p + 12);
    // Turns four xyzw records into columns: x ends up holding p[0], p[4], p[8] and p[12].
    _MM_TRANSPOSE4_PS(x.v, y.v, z.v, w.v);
  }
  static void store4(float* p, F4 x, F4 y, F4 z, F4 w) {
    _MM_TRANSPOSE4_PS(x.v, y.v, z.v, w.v);
    _mm_storeu_ps(p, x.v), _mm_storeu_ps(p + 4, y.v), _mm_storeu_ps(p + 8, z.v), _mm_storeu_ps(p + 12, w.v);
  }
  static uint64_t sumWords(const uint32_t* data, int32_t n) { return sumWords128(data, n); }
};

#include "simd/kernel_bodies.inl"

}  // namespace

// The kernels above have internal linkage, so the linker cannot merge them with another target's
// build of the same source.
const Bodies table = makeBodies<Lanes>();

}  // namespace mu::simd::sse4
