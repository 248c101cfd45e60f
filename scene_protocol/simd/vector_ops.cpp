/*
 * Checks unsigned element counts against the int32 range of the kernels and forwards the arrays to
 * them. Operations that treat every component alike view the array as one flat run of floats, so
 * their limit applies to elements times components; the others pass the element count itself.
 * Calls without a result of their own go through withCount and report whether the count was
 * accepted, while the mesh and comparison calls return the kernel's answer. bufferHash splits its
 * input instead of refusing it. No state is kept here between calls.
 */
#include "simd/vector_ops.h"

#include <algorithm>
#include <limits>

#include "simd/kernels.h"

namespace mu {

namespace {

constexpr uint64_t maxCount = std::numeric_limits<int32_t>::max();

// Whether a kernel count fits in int32 (counts here are at most 4 * (2^32 - 1): no overflow).
bool fits(uint64_t count) { return count <= maxCount; }

// Runs kernel(count) with the count as int32, or refuses the call (false) when it does not fit.
template <class Kernel>
bool withCount(uint64_t count, Kernel&& kernel) {
  if (!fits(count)) return false;
  // Whatever the kernel returns is dropped here, so true means only that the count was accepted,
  // and a count of 0 is accepted too.
  kernel(static_cast<int32_t>(count));
  return true;
}

// Viewing vectors as floats relies on their having no padding, which the size assertion in
// vector_types.h checks.
float* floats(void* p) { return static_cast<float*>(p); }
const float* floats(const void* p) { return static_cast<const float*>(p); }

template <class T>
bool lerpAll(T* out, const T* a, const T* b, uint32_t n, float t) {
  // The 64-bit width makes n * width a 64-bit product. For float3, 715827882 elements give
  // 2147483646 floats and pass; one more gives 2147483649 and is refused.
  constexpr uint64_t width = sizeof(T) / sizeof(float);
  return withCount(n * width, [&](int32_t count) { simd::lerpFloats(floats(out), floats(a), floats(b), count, t); });
}

// Does not use withCount, which would lose the comparison's answer. The && keeps the narrowing
// cast from running on a count that does not fit.
template <class T>
bool nearEqualAll(const T* a, const T* b, uint32_t n, float eps) {
  constexpr uint64_t width = sizeof(T) / sizeof(float);
  return fits(n * width) && simd::nearEqualFloats(floats(a), floats(b), static_cast<int32_t>(n * width), eps);
}

}  // namespace

bool computeNormals(float3* normals, const float3* points, const int32_t* indices, uint32_t triangleCount,
                    uint32_t pointCount) {
  // Both counts are checked before either is narrowed; a false result can also come from the
  // kernel itself, when it cannot allocate its scratch sums.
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
  // Counts whole vectors, since normalising needs the three components together; the limit is
  // therefore 2^31 - 1 elements, not floats.
  return withCount(n, [&](int32_t count) { simd::lerpNormalize3(out, a, b, count, t); });
}

bool lerpTangents(float4* out, const float4* a, const float4* b, uint32_t n, float t) {
  return withCount(n, [&](int32_t count) { simd::lerpTangents4(out, a, b, count, t); });
}

bool minMaxFloat3(const float3* src, uint32_t n, float3& minOut, float3& maxOut) {
  return withCount(n, [&](int32_t count) { simd::minMaxFloat3(src, count, &minOut, &maxOut); });
}

bool transformPoints(const float4x4& m, const float3* src, float3* dst, uint32_t n) {
  return withCount(n, [&](int32_t count) { simd::transformPoints3(m.data(), src, dst, count); });
}

bool transformVectors(const float4x4& m, const float3* src, float3* dst, uint32_t n) {
  return withCount(n, [&](int32_t count) { simd::transformVectors3(m.data(), src, dst, count); });
}

bool nearEqualFloat2(const float2* a, const float2* b, uint32_t n, float eps) { return nearEqualAll(a, b, n, eps); }
bool nearEqualFloat3(const float3* a, const float3* b, uint32_t n, float eps) { return nearEqualAll(a, b, n, eps); }
bool nearEqualFloat4(const float4* a, const float4* b, uint32_t n, float eps) { return nearEqualAll(a, b, n, eps); }

bool normalizeFloat3(float3* data, uint32_t n) {
  return withCount(n, [&](int32_t count) { simd::normalize3(data, count); });
}

bool scaleFloat3(float3* data, float s, uint32_t n) {
  // n is widened before multiplying. In 32 bits, 3 * 1431655766 would wrap to 2, pass the check
  // and scale just two floats.
  return withCount(3 * uint64_t{n}, [&](int32_t count) { simd::scaleFloats(floats(data), s, count); });
}

bool negateXFloat3(float3* data, uint32_t n) {
  return withCount(n, [&](int32_t count) { simd::negateX3(data, count); });
}

bool negateXFloat4(float4* data, uint32_t n) {
  return withCount(n, [&](int32_t count) { simd::negateX4(data, count); });
}

uint64_t bufferHash(const void* data, uint64_t byteSize) {
  // Whole chunks of 2^30 words keep each kernel count within int32; the sum wraps the same way.
  constexpr uint64_t chunk = uint64_t{1} << 30;
  const auto* words = static_cast<const uint32_t*>(data);
  uint64_t sum = 0;
  // Counts words, not bytes: 6 * 2^30 bytes are 1.5 * 2^30 words, summed as one chunk of 2^30 and
  // one of 2^29. Fewer than 4 bytes give no pass at all, so data is not read.
  for (uint64_t left = byteSize / 4; left > 0;) {
    const uint64_t count = std::min(left, chunk);
    sum += simd::sumWords(words, static_cast<int32_t>(count));
    words += count;
    left -= count;
  }
  // Addition modulo 2^64 does not depend on grouping, so chunking leaves the value unchanged. It
  // does not depend on order either: buffers with the same words rearranged give equal sums.
  return sum;
}

}  // namespace mu
