// The small vector, quaternion and matrix operations of mesh refinement and the unit and axis
// converters: mirroring across a plane, the inverse of an affine matrix, the Hamilton product and
// the Y/Z remap of a matrix. Conventions as in simd/vector_types.h: quaternions (x, y, z, w),
// matrices row-major with the translation in elements 12-14. Any thread; arrays in place.
#pragma once

#include "simd/vector_types.h"

#include <cstdint>

namespace mu {

// Reflection across the plane of the points p with dot(p, n) = d (n a unit vector):
// points p - 2 (dot(p, n) - d) n; vectors v - 2 dot(v, n) n; tangents reflect x, y, z and keep w.
void mirrorPoints(float3* points, std::uint64_t count, const float3& n, float d);
void mirrorVectors(float3* vectors, std::uint64_t count, const float3& n);
void mirrorTangents(float4* tangents, std::uint64_t count, const float3& n);

// The inverse of a matrix whose last column is (0, 0, 0, 1): the 3x3 part by cofactors over the
// determinant, the translation row -t times that inverse. A singular 3x3 part (determinant below
// 1 in magnitude with some cofactor at least 2^126 times it) gives the identity.
float4x4 invertAffine(const float4x4& m);

// True when every component of a and b differs by less than eps.
bool nearEqualFloat4One(const float4& a, const float4& b, float eps);

// The Hamilton product a ⊗ b.
float4 quatMultiply(const float4& a, const float4& b);

// m with its rows and its columns mapped through (x, y, z) -> (x, z, -y). Rows of the result:
// (m0, m2, -m1, m3), (m8, m10, -m9, m11), (-m4, -m6, m5, -m7), (m12, m14, -m13, m15).
float4x4 flipYZMatrix(const float4x4& m);

}  // namespace mu
