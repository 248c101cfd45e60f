// One float per step: the reference arithmetic. Included by every body_<target>.cpp inside its
// anonymous namespace (so each body has its own copy, compiled with its own flags); the
// reciprocal estimates are the processor's scalar ones (rcpss, rsqrtss), the same table as the
// packed instructions of the vector bodies.

struct F1 {
  float v;
};

inline F1 operator+(F1 a, F1 b) { return {a.v + b.v}; }
inline F1 operator-(F1 a, F1 b) { return {a.v - b.v}; }
inline F1 operator*(F1 a, F1 b) { return {a.v * b.v}; }
inline F1 operator^(F1 a, F1 b) {
  return {std::bit_cast<float>(std::bit_cast<uint32_t>(a.v) ^ std::bit_cast<uint32_t>(b.v))};
}
inline F1 mulAdd(F1 a, F1 b, F1 c) { return {a.v * b.v + c.v}; }
inline F1 sqrt(F1 a) { return {_mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(a.v)))}; }
inline F1 rcp(F1 x) {
  const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x.v)));
  return {(2.0f - x.v * r) * r};
}
inline F1 rsqrt(F1 q) {
  const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(q.v)));
  return {((3.0f - (q.v * r) * r) * r) * 0.5f};
}
inline F1 minOf(F1 a, F1 b) { return {a.v < b.v ? a.v : b.v}; }
inline F1 maxOf(F1 a, F1 b) { return {a.v > b.v ? a.v : b.v}; }
inline F1 absOf(F1 a) { return {std::bit_cast<float>(std::bit_cast<uint32_t>(a.v) & 0x7FFFFFFFu)}; }
inline bool lt(F1 a, F1 b) { return a.v < b.v; }
inline bool le(F1 a, F1 b) { return a.v <= b.v; }
inline bool gt(F1 a, F1 b) { return a.v > b.v; }
inline bool ge(F1 a, F1 b) { return a.v >= b.v; }
inline F1 select(bool m, F1 a, F1 b) { return m ? a : b; }
inline bool maskAnd(bool a, bool b) { return a && b; }
inline bool maskOr(bool a, bool b) { return a || b; }
inline bool maskAndNot(bool a, bool b) { return a && !b; }
inline bool any(bool m) { return m; }

struct Lane1 {
  using F = F1;
  using M = bool;
  static constexpr int W = 1;
  static F1 load(const float* p) { return {*p}; }
  static void store(float* p, F1 v) { *p = v.v; }
  static F1 splat(float x) { return {x}; }
  static void load3(const float* p, F1& x, F1& y, F1& z) { x = {p[0]}, y = {p[1]}, z = {p[2]}; }
  static void store3(float* p, F1 x, F1 y, F1 z) { p[0] = x.v, p[1] = y.v, p[2] = z.v; }
  static void load4(const float* p, F1& x, F1& y, F1& z, F1& w) { x = {p[0]}, y = {p[1]}, z = {p[2]}, w = {p[3]}; }
  static void store4(float* p, F1 x, F1 y, F1 z, F1 w) { p[0] = x.v, p[1] = y.v, p[2] = z.v, p[3] = w.v; }
  static uint64_t sumWords(const uint32_t* data, int32_t n) {
    uint64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      uint32_t word;  // byte buffers handed to bufferHash may have any alignment
      std::memcpy(&word, data + i, sizeof word);
      sum += word;
    }
    return sum;
  }
};
