// The scene model's bulk vector operations: thin wrappers over the kernels (kernels.h) that take
// element counts of float2, float3 or float4 arrays and turn them into the kernels' float counts.
//
// The kernels count in int32. A wrapper whose count, in the kernel's unit, is above 2^31 - 1
// refuses the call: it reads and writes nothing and returns false (nearEqual*: "not equal", the
// answer that makes change tracking send the data). bufferHash has no such limit: it sums large
// buffers in chunks. Any thread; inputs and outputs may have any alignment.
#pragma once

#include <cstdint>

#include "simd/vector_types.h"

namespace mu {

// Per-point normals and tangents of an indexed triangle mesh (kernels.h: triangleNormals,
// triangleTangents); triangleCount is the index count divided by 3.
bool computeNormals(float3* normals, const float3* points, const int32_t* indices, uint32_t triangleCount,
                    uint32_t pointCount);
bool computeTangents(float4* tangents, const float3* points, const float2* uv, const float3* normals,
                     const int32_t* indices, uint32_t triangleCount, uint32_t pointCount);

// out = b*t + a*(1 - t) per component.
bool lerpFloat2(float2* out, const float2* a, const float2* b, uint32_t n, float t);
bool lerpFloat3(float3* out, const float3* a, const float3* b, uint32_t n, float t);
bool lerpFloat4(float4* out, const float4* a, const float4* b, uint32_t n, float t);

// As lerpFloat3, then normalised; lerpTangents keeps a's w.
bool lerpNormals(float3* out, const float3* a, const float3* b, uint32_t n, float t);
bool lerpTangents(float4* out, const float4* a, const float4* b, uint32_t n, float t);

// Component-wise bounds of n points; with n = 0 the outputs are left alone.
bool minMaxFloat3(const float3* src, uint32_t n, float3& minOut, float3& maxOut);

// p * m for points (with the translation) and vectors (without); src may be dst.
bool transformPoints(const float4x4& m, const float3* src, float3* dst, uint32_t n);
bool transformVectors(const float4x4& m, const float3* src, float3* dst, uint32_t n);

// True unless some component differs by eps or more (absolute); true for n = 0.
bool nearEqualFloat2(const float2* a, const float2* b, uint32_t n, float eps);
bool nearEqualFloat3(const float3* a, const float3* b, uint32_t n, float eps);
bool nearEqualFloat4(const float4* a, const float4* b, uint32_t n, float eps);

// In place: normalise by length, scale every component, negate x.
bool normalizeFloat3(float3* data, uint32_t n);
bool scaleFloat3(float3* data, float s, uint32_t n);
bool negateXFloat3(float3* data, uint32_t n);
bool negateXFloat4(float4* data, uint32_t n);

// The checksum primitive: the wrapping 64-bit sum of the byteSize / 4 whole 32-bit words at
// data (read little-endian, any alignment); 1 to 3 trailing bytes do not count.
// Bytes 01 00 00 00 02 00 00 00 give 3; an empty buffer 0.
uint64_t bufferHash(const void* data, uint64_t byteSize);

}  // namespace mu
