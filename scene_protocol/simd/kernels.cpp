// The kernels' entry points: refuse negative counts, probe the level once, run the body of the
// level's target with the arguments and result unchanged.
#include "simd/kernels.h"

#include "simd/bodies.h"
#include "simd/level.h"

namespace mu::simd {

namespace {

// The table is looked up on every call, so a level forced or reset by a test takes effect at the
// next kernel call. initLevel must come first: an unset level of -1 would map to the portable
// body.
const Bodies& bodies() {
  initLevel();
  switch (targetForLevel(cachedLevel.load(std::memory_order_relaxed))) {
    case Target::Avx512Skx: return avx512::table;
    case Target::Avx: return avx::table;
    case Target::Sse4: return sse4::table;
    case Target::Scalar: break;
  }
  return scalar::table;
}

}  // namespace

bool triangleNormals(float3* out, const float3* points, const int32_t* indices, int32_t triangleCount,
                     int32_t pointCount) {
  // Zero counts go on to the body, unlike in the void kernels below; only negative ones stop here,
  // before the level is probed.
  if (triangleCount < 0 || pointCount < 0) return false;
  return bodies().triangleNormals(out, points, indices, triangleCount, pointCount);
}

bool triangleTangents(float4* out, const float3* points, const float2* uv, const float3* normals,
                      const int32_t* indices, int32_t triangleCount, int32_t pointCount) {
  if (triangleCount < 0 || pointCount < 0) return false;
  return bodies().triangleTangents(out, points, uv, normals, indices, triangleCount, pointCount);
}

void lerpFloats(float* out, const float* a, const float* b, int32_t n, float t) {
  // One test covers zero and negative counts: no pointer is touched and no level is probed.
  if (n > 0) bodies().lerpFloats(out, a, b, n, t);
}

void lerpNormalize3(float3* out, const float3* a, const float3* b, int32_t n, float t) {
  if (n > 0) bodies().lerpNormalize3(out, a, b, n, t);
}

void lerpTangents4(float4* out, const float4* a, const float4* b, int32_t n, float t) {
  if (n > 0) bodies().lerpTangents4(out, a, b, n, t);
}

void normalize3(float3* data, int32_t n) {
  if (n > 0) bodies().normalize3(data, n);
}

void scaleFloats(float* data, float s, int32_t n) {
  if (n > 0) bodies().scaleFloats(data, s, n);
}

void negateX3(float3* data, int32_t n) {
  if (n > 0) bodies().negateX3(data, n);
}

void negateX4(float4* data, int32_t n) {
  if (n > 0) bodies().negateX4(data, n);
}

void transformPoints3(const float* m, const float3* src, float3* dst, int32_t n) {
  if (n > 0) bodies().transformPoints3(m, src, dst, n);
}

void transformVectors3(const float* m, const float3* src, float3* dst, int32_t n) {
  if (n > 0) bodies().transformVectors3(m, src, dst, n);
}

bool nearEqualFloats(const float* a, const float* b, int32_t n, float eps) {
  // Negative and zero counts need separate answers: -1 gives false, while 0 gives true without
  // running a body.
  if (n < 0) return false;
  return n == 0 || bodies().nearEqualFloats(a, b, n, eps);
}

void minMaxFloat3(const float3* src, int32_t n, float3* minOut, float3* maxOut) {
  // Nothing reports a skipped call, so a caller that may pass 0 has to set both outputs beforehand
  // if it reads them.
  if (n > 0) bodies().minMaxFloat3(src, n, minOut, maxOut);
}

// A refused negative count and an empty array both give 0; the result does not tell them apart.
uint64_t sumWords(const uint32_t* data, int32_t n) { return n > 0 ? bodies().sumWords(data, n) : 0; }

}  // namespace mu::simd
