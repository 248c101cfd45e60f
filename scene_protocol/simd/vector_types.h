// The packed vectors of the scene model: 2, 3 or 4 consecutive components with no padding, so
// an array of float3 is 12 bytes per element; and the float4x4 matrix, 16 floats with element
// (r, c) at index 4r + c and the translation in row 3 (points transform as row vectors, p * M).
// The translation (10, 20, 30):  1 0 0 0 | 0 1 0 0 | 0 0 1 0 | 10 20 30 1
#pragma once

#include <array>

namespace mu {

template <class T>
struct tvec2 {
  T x, y;
};

template <class T>
struct tvec3 {
  T x, y, z;
};

template <class T>
struct tvec4 {
  T x, y, z, w;
};

using float2 = tvec2<float>;
using float3 = tvec3<float>;
using float4 = tvec4<float>;
using float4x4 = std::array<float, 16>;

static_assert(sizeof(float2) == 8 && sizeof(float3) == 12 && sizeof(float4) == 16);

}  // namespace mu
