#include "simd/vector_ops.h"

#include <algorithm>
#include <limits>

#include "simd/kernels.h"

namespace mu {

namespace {

constexpr uint64_t maxCount = std::numeric_limits<int32_t>::max();

// The kernel count for n elements of `width` floats, or nothing when it does not fit in int32.
bool fits(uint64_t n, uint64_t width = 1) { return n * width <= maxCount; }

float* floats(void* p) { return static_cast<float*>(p); }
const float* floats(const void* p) { return static_cast<const float*>(p); }

template <class T>
bool lerpAll(T* out, const T* a, const T* b, uint32_t n, float t) {
  constexpr uint64_t width = sizeof(T) / sizeof(float);
  if (!fits(n, width)) return false;
  simd::lerpFloats(floats(out), floats(a), floats(b), static_cast<int32_t>(n * width), t);
  return true;
}

template <class T>
bool nearEqualAll(const T* a, const T* b, uint32_t n, float eps) {
  constexpr uint64_t width = sizeof(T) / sizeof(float);
  return fits(n, width) && simd::nearEqualFloats(floats(a), floats(b), static_cast<int32_t>(n * width), eps);
}

}  // namespace

bool computeNormals(float3* normals, const float3* points, const int32_t* indices, uint32_t triangleCount,
                    uint32_t pointCount) {
  return fits(triangleCount) && fits(pointCount) &&
         simd::triangleNormals(normals, points, indices, static_cast<int32_t>(triangleCount),
                               static_cast<int32_t>(pointCount));
}

bool computeTangents(float4* tangents, const float3* points, const float2* uv, const float3* normals,
                     const int32_t* indices, uint32_t triangleCount, uint32_t pointCount) {
  return fits(triangleCount) && fits(pointCount) &&
         simd::triangleTangents(tangents, points, uv, normals, indices, static_cast<int32_t>(triangleCount),
                                static_cast<int32_t>(pointCount));
}

bool lerpFloat2(float2* out, const float2* a, const float2* b, uint32_t n, float t) { return lerpAll(out, a, b, n, t); }
bool lerpFloat3(float3* out, const float3* a, const float3* b, uint32_t n, float t) { return lerpAll(out, a, b, n, t); }
bool lerpFloat4(float4* out, const float4* a, const float4* b, uint32_t n, float t) { return lerpAll(out, a, b, n, t); }

bool lerpNormals(float3* out, const float3* a, const float3* b, uint32_t n, float t) {
  if (!fits(n)) return false;
  simd::lerpNormalize3(out, a, b, static_cast<int32_t>(n), t);
  return true;
}

bool lerpTangents(float4* out, const float4* a, const float4* b, uint32_t n, float t) {
  if (!fits(n)) return false;
  simd::lerpTangents4(out, a, b, static_cast<int32_t>(n), t);
  return true;
}

bool minMaxFloat3(const float3* src, uint32_t n, float3& minOut, float3& maxOut) {
  if (!fits(n)) return false;
  simd::minMaxFloat3(src, static_cast<int32_t>(n), &minOut, &maxOut);
  return true;
}

bool transformPoints(const float4x4& m, const float3* src, float3* dst, uint32_t n) {
  if (!fits(n)) return false;
  simd::transformPoints3(m.data(), src, dst, static_cast<int32_t>(n));
  return true;
}

bool transformVectors(const float4x4& m, const float3* src, float3* dst, uint32_t n) {
  if (!fits(n)) return false;
  simd::transformVectors3(m.data(), src, dst, static_cast<int32_t>(n));
  return true;
}

bool nearEqualFloat2(const float2* a, const float2* b, uint32_t n, float eps) { return nearEqualAll(a, b, n, eps); }
bool nearEqualFloat3(const float3* a, const float3* b, uint32_t n, float eps) { return nearEqualAll(a, b, n, eps); }
bool nearEqualFloat4(const float4* a, const float4* b, uint32_t n, float eps) { return nearEqualAll(a, b, n, eps); }

bool normalizeFloat3(float3* data, uint32_t n) {
  if (!fits(n)) return false;
  simd::normalize3(data, static_cast<int32_t>(n));
  return true;
}

bool scaleFloat3(float3* data, float s, uint32_t n) {
  if (!fits(n, 3)) return false;
  simd::scaleFloats(floats(data), s, static_cast<int32_t>(3 * uint64_t{n}));
  return true;
}

bool negateXFloat3(float3* data, uint32_t n) {
  if (!fits(n)) return false;
  simd::negateX3(data, static_cast<int32_t>(n));
  return true;
}

bool negateXFloat4(float4* data, uint32_t n) {
  if (!fits(n)) return false;
  simd::negateX4(data, static_cast<int32_t>(n));
  return true;
}

uint64_t bufferHash(const void* data, uint64_t byteSize) {
  // Whole chunks of 2^30 words keep each kernel count within int32; the sum wraps the same way.
  constexpr uint64_t chunk = uint64_t{1} << 30;
  const auto* words = static_cast<const uint32_t*>(data);
  uint64_t sum = 0;
  for (uint64_t left = byteSize / 4; left > 0;) {
    const uint64_t count = std::min(left, chunk);
    sum += simd::sumWords(words, static_cast<int32_t>(count));
    words += count;
    left -= count;
  }
  return sum;
}

}  // namespace mu
