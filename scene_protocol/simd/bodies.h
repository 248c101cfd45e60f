// The kernels' bodies, one table per target. Each body_<target>.cpp compiles the same generic
// code (kernel_bodies.inl) with its own instruction-set flags and exports one table; kernels.cpp
// picks the table for the level. Counts reaching a body are never negative.
#pragma once

#include <cstdint>

#include "simd/vector_types.h"

namespace mu::simd {

struct Bodies {
  bool (*triangleNormals)(float3*, const float3*, const int32_t*, int32_t, int32_t);
  bool (*triangleTangents)(float4*, const float3*, const float2*, const float3*, const int32_t*, int32_t,
                           int32_t);
  void (*lerpFloats)(float*, const float*, const float*, int32_t, float);
  void (*lerpNormalize3)(float3*, const float3*, const float3*, int32_t, float);
  void (*lerpTangents4)(float4*, const float4*, const float4*, int32_t, float);
  void (*normalize3)(float3*, int32_t);
  void (*scaleFloats)(float*, float, int32_t);
  void (*negateX3)(float3*, int32_t);
  void (*negateX4)(float4*, int32_t);
  void (*transformPoints3)(const float*, const float3*, float3*, int32_t);
  void (*transformVectors3)(const float*, const float3*, float3*, int32_t);
  bool (*nearEqualFloats)(const float*, const float*, int32_t, float);
  void (*minMaxFloat3)(const float3*, int32_t, float3*, float3*);
  uint64_t (*sumWords)(const uint32_t*, int32_t);
};

namespace scalar { extern const Bodies table; }
namespace sse4 { extern const Bodies table; }
namespace avx { extern const Bodies table; }
namespace avx512 { extern const Bodies table; }

}  // namespace mu::simd
