// The 128-bit steps the SSE4 and AVX bodies share: float3 shuffles four elements at a time and
// the word sum (AVX has no 256-bit integer work). Included by body_sse4.cpp and body_avx.cpp
// inside their anonymous namespaces after lane1.inl, so each compiles it with its own flags.

// Four float3 (x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3) to one vector per component and back.
inline void deinterleave3(const float* p, __m128& x, __m128& y, __m128& z) {
  const __m128 a0 = _mm_loadu_ps(p), a1 = _mm_loadu_ps(p + 4), a2 = _mm_loadu_ps(p + 8);
  const __m128 xy = _mm_shuffle_ps(a1, a2, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
  const __m128 yz = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
  x = _mm_shuffle_ps(a0, xy, _MM_SHUFFLE(2, 0, 3, 0));
  y = _mm_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0));
  z = _mm_shuffle_ps(yz, a2, _MM_SHUFFLE(3, 0, 3, 1));
}

inline void interleave3(float* p, __m128 x, __m128 y, __m128 z) {
  const __m128 xy01 = _mm_unpacklo_ps(x, y);  // x0 y0 x1 y1
  const __m128 xy23 = _mm_unpackhi_ps(x, y);  // x2 y2 x3 y3
  _mm_storeu_ps(p, _mm_shuffle_ps(xy01, _mm_unpacklo_ps(z, x), _MM_SHUFFLE(3, 0, 1, 0)));
  _mm_storeu_ps(p + 4, _mm_shuffle_ps(_mm_shuffle_ps(xy01, z, _MM_SHUFFLE(1, 1, 3, 3)), xy23,
                                      _MM_SHUFFLE(1, 0, 2, 0)));
  _mm_storeu_ps(p + 8, _mm_shuffle_ps(_mm_shuffle_ps(z, x, _MM_SHUFFLE(3, 3, 2, 2)),
                                      _mm_shuffle_ps(y, z, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0)));
}

// Four words zero-extended and added to the two 64-bit lanes of sum.
inline __m128i widenAdd(__m128i sum, __m128i words) {
  sum = _mm_add_epi64(sum, _mm_cvtepu32_epi64(words));
  return _mm_add_epi64(sum, _mm_cvtepu32_epi64(_mm_unpackhi_epi64(words, words)));
}

// Eight words per step into two sums, so the adds do not wait on each other; the rest one by one.
inline uint64_t sumWords128(const uint32_t* data, int32_t n) {
  __m128i s0 = _mm_setzero_si128(), s1 = _mm_setzero_si128();
  int32_t i = 0;
  for (; n - i >= 8; i += 8) {
    s0 = widenAdd(s0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
    s1 = widenAdd(s1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 4)));
  }
  const __m128i s = _mm_add_epi64(s0, s1);
  return static_cast<uint64_t>(_mm_cvtsi128_si64(s)) + static_cast<uint64_t>(_mm_extract_epi64(s, 1)) +
         Lane1::sumWords(data + i, n - i);
}
