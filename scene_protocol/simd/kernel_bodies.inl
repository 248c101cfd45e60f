// The kernels written once over a lane type, included by every body_<target>.cpp inside its own
// anonymous namespace after it has defined:
//   Lane1  one float per step (the reference arithmetic, and every body's tail)
//   Lanes  the target's vector: W floats per step (Lane1 again in the portable body)
// Each lane type K has the float vector K::F with +, -, *, ^ (bit xor), the mask K::M, and
// static load/store/splat, load3/store3 and load4/store4 (W float3 or float4 to and from one
// vector per component) and sumWords. Free functions over F: sqrt, rcp and rsqrt (estimate plus one Newton step),
// mulAdd(a, b, c) = a*b + c, minOf and maxOf (a < b ? a : b, a > b ? a : b: NaN in b is
// kept), absOf, the compares lt/le/gt/ge, select(m, a, b) = m ? a : b, maskAnd/maskOr/
// maskAndNot and any.
//
// Every expression keeps the reference's order of operations, so a body without fused
// multiply-adds gives the reference's bits wherever a block boundary falls.

// Full blocks of the target's width, then the remaining elements one by one.
template <class K, class Step>
void eachBlock(int32_t n, Step&& step) {
  int32_t i = 0;
  for (; n - i >= K::W; i += K::W) step(K{}, i);
  for (; i < n; ++i) step(Lane1{}, i);
}

inline size_t at3(int32_t i) { return 3 * static_cast<size_t>(i); }

template <class F>
F dot3(F ax, F ay, F az, F bx, F by, F bz) {
  return mulAdd(az, bz, mulAdd(ay, by, ax * bx));  // (ax*bx + ay*by) + az*bz
}

template <class F>
void scale3(F& x, F& y, F& z, F r) {
  x = x * r;
  y = y * r;
  z = z * r;
}

template <class F>
void normalizeByLength(F& x, F& y, F& z) {
  scale3(x, y, z, rcp(sqrt(dot3(x, y, z, x, y, z))));
}

template <class F>
void normalizeByRsqrt(F& x, F& y, F& z) {
  scale3(x, y, z, rsqrt(dot3(x, y, z, x, y, z)));
}

// b*t + a*u, with u = 1 - t computed once by the caller.
template <class F>
F lerp(F a, F b, F t, F u) {
  return mulAdd(b, t, a * u);
}

// ---- element-wise kernels ----

template <class L>
void lerpFloats(float* out, const float* a, const float* b, int32_t n, float t) {
  const float u = 1.0f - t;
  eachBlock<L>(n, [&](auto lanes, int32_t i) {
    using K = decltype(lanes);
    K::store(out + i, lerp(K::load(a + i), K::load(b + i), K::splat(t), K::splat(u)));
  });
}

template <class K, class F = typename K::F>
void lerp3(const float* a, const float* b, float t, float u, F& x, F& y, F& z) {
  F ax, ay, az, bx, by, bz;
  K::load3(a, ax, ay, az);
  K::load3(b, bx, by, bz);
  const F tt = K::splat(t), uu = K::splat(u);
  x = lerp(ax, bx, tt, uu);
  y = lerp(ay, by, tt, uu);
  z = lerp(az, bz, tt, uu);
}

template <class L>
void lerpNormalize3(float3* out, const float3* a, const float3* b, int32_t n, float t) {
  const float u = 1.0f - t;
  float* o = &out->x;
  eachBlock<L>(n, [&](auto lanes, int32_t i) {
    using K = decltype(lanes);
    typename K::F x, y, z;
    lerp3<K>(&a->x + at3(i), &b->x + at3(i), t, u, x, y, z);
    normalizeByLength(x, y, z);
    K::store3(o + at3(i), x, y, z);
  });
}

template <class L>
void lerpTangents4(float4* out, const float4* a, const float4* b, int32_t n, float t) {
  const float u = 1.0f - t;
  eachBlock<L>(n, [&](auto lanes, int32_t i) {
    using K = decltype(lanes);
    typename K::F ax, ay, az, aw, bx, by, bz, bw;
    K::load4(&a[i].x, ax, ay, az, aw);
    K::load4(&b[i].x, bx, by, bz, bw);
    const auto tt = K::splat(t), uu = K::splat(u);
    auto x = lerp(ax, bx, tt, uu), y = lerp(ay, by, tt, uu), z = lerp(az, bz, tt, uu);
    normalizeByLength(x, y, z);
    K::store4(&out[i].x, x, y, z, aw);
  });
}

template <class L>
void normalize3(float3* data, int32_t n) {
  float* p = &data->x;
  eachBlock<L>(n, [&](auto lanes, int32_t i) {
    using K = decltype(lanes);
    typename K::F x, y, z;
    K::load3(p + at3(i), x, y, z);
    normalizeByLength(x, y, z);
    K::store3(p + at3(i), x, y, z);
  });
}

template <class L>
void scaleFloats(float* data, float s, int32_t n) {
  eachBlock<L>(n, [&](auto lanes, int32_t i) {
    using K = decltype(lanes);
    K::store(data + i, K::load(data + i) * K::splat(s));
  });
}

// x of every element flipped by xor with a sign pattern that repeats every `period` floats:
// period 3 gives -0 0 0 -0 0 0 ..., so one block of W elements is `period` vectors.
template <class L, int period>
void negateX(float* p, int32_t n) {
  alignas(64) static const auto pattern = [] {
    std::array<float, 64> floats{};
    for (size_t f = 0; f < floats.size(); f += period) floats[f] = -0.0f;
    return floats;
  }();
  eachBlock<L>(n, [&](auto lanes, int32_t i) {
    using K = decltype(lanes);
    float* block = p + static_cast<size_t>(i) * period;
    for (int k = 0; k < period; ++k)
      K::store(block + k * K::W, K::load(block + k * K::W) ^ K::load(pattern.data() + k * K::W));
  });
}

template <class L>
void negateX3(float3* data, int32_t n) {
  negateX<L, 3>(&data->x, n);
}

template <class L>
void negateX4(float4* data, int32_t n) {
  negateX<L, 4>(&data->x, n);
}

template <class L, bool translate>
void transform3(const float* m, const float3* src, float3* dst, int32_t n) {
  eachBlock<L>(n, [&](auto lanes, int32_t i) {
    using K = decltype(lanes);
    using F = typename K::F;
    F x, y, z;
    K::load3(&src->x + at3(i), x, y, z);  // read whole before dst is written: src may be dst
    auto row = [&](int c) {
      const F r = mulAdd(K::splat(m[8 + c]), z, mulAdd(K::splat(m[4 + c]), y, K::splat(m[c]) * x));
      return translate ? r + K::splat(m[12 + c]) : r;
    };
    K::store3(&dst->x + at3(i), row(0), row(1), row(2));
  });
}

template <class L>
void transformPoints3(const float* m, const float3* src, float3* dst, int32_t n) {
  transform3<L, true>(m, src, dst, n);
}

template <class L>
void transformVectors3(const float* m, const float3* src, float3* dst, int32_t n) {
  transform3<L, false>(m, src, dst, n);
}

template <class L>
bool nearEqualFloats(const float* a, const float* b, int32_t n, float eps) {
  int32_t i = 0;
  for (; n - i >= L::W; i += L::W)
    if (any(ge(absOf(L::load(a + i) - L::load(b + i)), L::splat(eps)))) return false;
  for (; i < n; ++i)
    if (any(ge(absOf(Lane1::load(a + i) - Lane1::load(b + i)), Lane1::splat(eps)))) return false;
  return true;
}

template <class L>
void minMaxFloat3(const float3* src, int32_t n, float3* minOut, float3* maxOut) {
  using F = typename L::F;
  const float inf = std::numeric_limits<float>::infinity();
  F lo[3] = {L::splat(inf), L::splat(inf), L::splat(inf)};
  F hi[3] = {L::splat(-inf), L::splat(-inf), L::splat(-inf)};
  int32_t i = 0;
  for (; n - i >= L::W; i += L::W) {
    F v[3];
    L::load3(&src->x + at3(i), v[0], v[1], v[2]);
    for (int c = 0; c < 3; ++c) {
      lo[c] = minOf(lo[c], v[c]);
      hi[c] = maxOf(hi[c], v[c]);
    }
  }
  float low[3], high[3];
  for (int c = 0; c < 3; ++c) {
    alignas(64) float l[L::W], h[L::W];
    L::store(l, lo[c]);
    L::store(h, hi[c]);
    low[c] = *std::min_element(l, l + L::W);
    high[c] = *std::max_element(h, h + L::W);
  }
  for (; i < n; ++i) {
    const float* e = &src[i].x;
    for (int c = 0; c < 3; ++c) {
      low[c] = std::min(low[c], e[c]);
      high[c] = std::max(high[c], e[c]);
    }
  }
  *minOut = {low[0], low[1], low[2]};
  *maxOut = {high[0], high[1], high[2]};
}

template <class L>
uint64_t sumWords(const uint32_t* data, int32_t n) {
  return L::sumWords(data, n);
}

// ---- mesh kernels ----

// Zeroed sums, one float array per component, each rounded up to a whole number of the widest
// vector; null when the allocation fails. One float more, so a mesh without points still gets a
// block (calloc of 0 bytes may give null, which would read as a failure).
struct Sums {
  Sums(int32_t pointCount, int components)
      : stride((static_cast<size_t>(pointCount) + 15) & ~size_t{15}),
        data(static_cast<float*>(std::calloc(stride * components + 1, sizeof(float)))) {}
  ~Sums() { std::free(data); }
  Sums(const Sums&) = delete;
  Sums& operator=(const Sums&) = delete;
  float* operator[](int component) const { return data + stride * component; }
  size_t stride;
  float* data;
};

// Corner `corner` of the W triangles at tri, read `width` floats per element of base.
template <class K, int width>
void gatherCorner(const float* base, const int32_t* tri, int corner, typename K::F* out) {
  alignas(64) float lanes[width][K::W];
  for (int l = 0; l < K::W; ++l) {
    const float* e = base + static_cast<size_t>(tri[3 * l + corner]) * width;
    for (int c = 0; c < width; ++c) lanes[c][l] = e[c];
  }
  for (int c = 0; c < width; ++c) out[c] = K::load(lanes[c]);
}

// Adds the W triangles' contributions to the sums in triangle order, corners i0, i1, i2: the
// order every body shares, so the sums do not depend on the block width.
template <class K, int components>
void scatterAdd(const Sums& sums, const int32_t* tri, const typename K::F (&add)[3][components]) {
  alignas(64) float lanes[3][components][K::W];
  for (int corner = 0; corner < 3; ++corner)
    for (int c = 0; c < components; ++c) K::store(lanes[corner][c], add[corner][c]);
  for (int l = 0; l < K::W; ++l)
    for (int corner = 0; corner < 3; ++corner) {
      const size_t point = static_cast<size_t>(tri[3 * l + corner]);
      for (int c = 0; c < components; ++c) sums[c][point] += lanes[corner][c][l];
    }
}

template <class L>
bool triangleNormals(float3* out, const float3* points, const int32_t* indices, int32_t triangleCount,
                     int32_t pointCount) {
  const Sums sums(pointCount, 3);
  if (!sums.data) return false;
  eachBlock<L>(triangleCount, [&](auto lanes, int32_t t) {
    using K = decltype(lanes);
    using F = typename K::F;
    const int32_t* tri = indices + at3(t);
    F p0[3], p1[3], p2[3];
    gatherCorner<K, 3>(&points->x, tri, 0, p0);
    gatherCorner<K, 3>(&points->x, tri, 1, p1);
    gatherCorner<K, 3>(&points->x, tri, 2, p2);
    const F e1x = p1[0] - p0[0], e1y = p1[1] - p0[1], e1z = p1[2] - p0[2];
    const F e2x = p2[0] - p0[0], e2y = p2[1] - p0[1], e2z = p2[2] - p0[2];
    const F n[3] = {e1y * e2z - e1z * e2y, e1z * e2x - e2z * e1x, e2y * e1x - e2x * e1y};
    const F add[3][3] = {{n[0], n[1], n[2]}, {n[0], n[1], n[2]}, {n[0], n[1], n[2]}};
    scatterAdd<K, 3>(sums, tri, add);
  });
  eachBlock<L>(pointCount, [&](auto lanes, int32_t i) {
    using K = decltype(lanes);
    typename K::F x = K::load(sums[0] + i), y = K::load(sums[1] + i), z = K::load(sums[2] + i);
    normalizeByLength(x, y, z);
    K::store3(&out->x + at3(i), x, y, z);
  });
  return true;
}

// acos of d by the polynomial below, in float throughout. |d| is first clamped to 1: the dot of
// two edges normalised with estimates can round to just above 1 on a sliver triangle, where an
// unclamped sqrt(1 - x) would turn the whole point's tangent into NaN. NaN stays NaN.
template <class K, class F = typename K::F>
F cornerAngle(F d) {
  static constexpr float coefficients[] = {0.00238926825f, -0.0128974253f, 0.0305023305f, -0.0425077491f,
                                           0.04149298f,    -0.0358824059f, 0.0372693762f, -0.0514609367f,
                                           0.0891167745f,  -0.214605018f,  1.57079637f};
  const F one = K::splat(1.0f), halfPi = K::splat(1.57079637f), zero = K::splat(0.0f);
  const F x = minOf(one, absOf(d));
  F p = K::splat(coefficients[0]);
  for (size_t k = 1; k < std::size(coefficients); ++k) p = mulAdd(p, x, K::splat(coefficients[k]));
  F s = maxOf(zero, halfPi - sqrt(one - x) * p);
  s = select(lt(d, zero), s ^ K::splat(-0.0f), s);
  return halfPi - s;
}

// The angle at the corner between the edges to a and to b, each edge normalised first.
template <class K, class F = typename K::F>
F angleAt(const F* at, const F* a, const F* b) {
  F ax = a[0] - at[0], ay = a[1] - at[1], az = a[2] - at[2];
  F bx = b[0] - at[0], by = b[1] - at[1], bz = b[2] - at[2];
  normalizeByRsqrt(ax, ay, az);
  normalizeByRsqrt(bx, by, bz);
  return cornerAngle<K>(dot3(ax, ay, az, bx, by, bz));
}

// One block of triangles: tangent t and bitangent b from positions and UVs, weighted by the UV
// area, then each corner's share weighted by its angle.
template <class K>
void addTriangleTangents(const Sums& sums, const float* points, const float* uv, const int32_t* tri) {
  using F = typename K::F;
  F p[3][3], w[3][2];
  for (int corner = 0; corner < 3; ++corner) {
    gatherCorner<K, 3>(points, tri, corner, p[corner]);
    gatherCorner<K, 2>(uv, tri, corner, w[corner]);
  }
  F e1[3], e2[3];
  for (int c = 0; c < 3; ++c) {
    e1[c] = p[1][c] - p[0][c];
    e2[c] = p[2][c] - p[0][c];
  }
  F du1 = w[1][0] - w[0][0], du2 = w[2][0] - w[0][0], dv1 = w[1][1] - w[0][1], dv2 = w[2][1] - w[0][1];
  const F det = du1 * dv2 - dv1 * du2;
  const F weight = absOf(det);
  const auto used = gt(weight, K::splat(std::bit_cast<float>(0x322BCC77u)));  // 1e-8
  const F r = rcp(det);
  du1 = du1 * r, du2 = du2 * r, dv1 = dv1 * r, dv2 = dv2 * r;
  F t[3], b[3];
  for (int c = 0; c < 3; ++c) {
    t[c] = e1[c] * dv2 - e2[c] * dv1;
    b[c] = e2[c] * du1 - e1[c] * du2;
  }
  normalizeByRsqrt(t[0], t[1], t[2]);
  normalizeByRsqrt(b[0], b[1], b[2]);
  for (int c = 0; c < 3; ++c) {
    t[c] = select(used, t[c] * weight, K::splat(0.0f));
    b[c] = select(used, b[c] * weight, K::splat(0.0f));
  }
  const F angle[3] = {angleAt<K>(p[0], p[1], p[2]), angleAt<K>(p[1], p[2], p[0]), angleAt<K>(p[2], p[1], p[0])};
  F add[3][6];
  for (int corner = 0; corner < 3; ++corner)
    for (int c = 0; c < 3; ++c) {
      add[corner][c] = t[c] * angle[corner];
      add[corner][3 + c] = b[c] * angle[corner];
    }
  scatterAdd<K, 6>(sums, tri, add);
}

// v - n * (v . n), component-wise.
template <class F>
void rejectFrom(F* v, const F* n, F d) {
  for (int c = 0; c < 3; ++c) v[c] = v[c] - n[c] * d;
}

// The tangent of a point without a usable one: from the normal's smallest axis A (x, then y,
// then z on ties) and a second axis A2 = (a, c, 1) that picks the bitangent's direction: a is 1
// where x is the second smallest axis, c where x or y is the smallest or y the second smallest.
// A2 never lies along A, so the bitangent, and with it the handedness, is never rounding noise.
template <class K, class F = typename K::F>
void fallbackFrame(const F* n, F* tn, F* bn) {
  const F one = K::splat(1.0f), zero = K::splat(0.0f);
  const F ax = absOf(n[0]), ay = absOf(n[1]), az = absOf(n[2]);
  const auto xs = maskAnd(le(ax, ay), le(ax, az));
  const auto ys = maskAndNot(maskAnd(le(ay, az), le(ay, ax)), xs);
  const auto zs = maskAndNot(maskAndNot(gt(one, zero), xs), ys);
  const auto xSecond = maskOr(maskAnd(ys, le(ax, az)), maskAnd(zs, le(ax, ay)));
  const F a2[3] = {select(xSecond, one, zero),
                   select(maskOr(maskOr(xs, ys), maskAndNot(zs, xSecond)), one, zero), one};
  tn[0] = select(xs, one, zero), tn[1] = select(ys, one, zero), tn[2] = select(zs, one, zero);
  rejectFrom(tn, n, dot3(tn[0], tn[1], tn[2], n[0], n[1], n[2]));
  normalizeByRsqrt(tn[0], tn[1], tn[2]);
  const F s = rsqrt(dot3(tn[0], tn[1], tn[2], tn[0], tn[1], tn[2]));
  const F along = dot3(a2[0], a2[1], a2[2], tn[0], tn[1], tn[2]);
  for (int c = 0; c < 3; ++c) bn[c] = a2[c];
  rejectFrom(bn, n, dot3(a2[0], a2[1], a2[2], n[0], n[1], n[2]));
  for (int c = 0; c < 3; ++c) bn[c] = bn[c] - (tn[c] * s) * along;
  normalizeByRsqrt(bn[0], bn[1], bn[2]);
}

// One block of points: the sums made orthogonal to the normal, or the fallback frame when the
// tangent or bitangent is too short (a NaN length counts as long enough), and the handedness.
template <class K>
void finishTangents(const Sums& sums, const float* normals, float* out, int32_t i) {
  using F = typename K::F;
  F n[3], t[3], b[3];
  K::load3(normals + at3(i), n[0], n[1], n[2]);
  for (int c = 0; c < 3; ++c) {
    t[c] = K::load(sums[c] + i);
    b[c] = K::load(sums[3 + c] + i);
  }
  const F tiny = K::splat(std::bit_cast<float>(0x358637BDu));  // 1e-6
  rejectFrom(t, n, dot3(t[0], t[1], t[2], n[0], n[1], n[2]));
  const F length = sqrt(dot3(t[0], t[1], t[2], t[0], t[1], t[2]));
  scale3(t[0], t[1], t[2], rcp(length));
  const F along = dot3(b[0], b[1], b[2], t[0], t[1], t[2]) * length;
  rejectFrom(b, n, dot3(b[0], b[1], b[2], n[0], n[1], n[2]));
  for (int c = 0; c < 3; ++c) b[c] = b[c] - t[c] * along;
  const F lengthB = sqrt(dot3(b[0], b[1], b[2], b[0], b[1], b[2]));
  scale3(b[0], b[1], b[2], rcp(lengthB));
  F ft[3], fb[3];
  fallbackFrame<K>(n, ft, fb);
  const auto fallback = maskOr(le(length, tiny), le(lengthB, tiny));
  for (int c = 0; c < 3; ++c) {
    t[c] = select(fallback, ft[c], t[c]);
    b[c] = select(fallback, fb[c], b[c]);
  }
  const F cx = n[1] * t[2] - n[2] * t[1], cy = n[2] * t[0] - n[0] * t[2], cz = n[0] * t[1] - n[1] * t[0];
  const F handedness = dot3(cx, cy, cz, b[0], b[1], b[2]);
  const F w = select(gt(handedness, K::splat(0.0f)), K::splat(1.0f), K::splat(-1.0f));
  K::store4(out + 4 * static_cast<size_t>(i), t[0], t[1], t[2], w);
}

template <class L>
bool triangleTangents(float4* out, const float3* points, const float2* uv, const float3* normals,
                      const int32_t* indices, int32_t triangleCount, int32_t pointCount) {
  const Sums sums(pointCount, 6);
  if (!sums.data) return false;
  eachBlock<L>(triangleCount, [&](auto lanes, int32_t t) {
    addTriangleTangents<decltype(lanes)>(sums, &points->x, &uv->x, indices + at3(t));
  });
  eachBlock<L>(pointCount, [&](auto lanes, int32_t i) {
    finishTangents<decltype(lanes)>(sums, &normals->x, &out->x, i);
  });
  return true;
}

template <class L>
constexpr Bodies makeBodies() {
  return {&triangleNormals<L>, &triangleTangents<L>, &lerpFloats<L>,      &lerpNormalize3<L>,
          &lerpTangents4<L>,   &normalize3<L>,       &scaleFloats<L>,     &negateX3<L>,
          &negateX4<L>,        &transformPoints3<L>, &transformVectors3<L>, &nearEqualFloats<L>,
          &minMaxFloat3<L>,    &sumWords<L>};
}
