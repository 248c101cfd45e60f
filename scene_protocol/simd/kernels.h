// The scene model's bulk arithmetic: one entry point per kernel, each running the body for this
// processor (level.h). Every body computes the arithmetic written beside its kernel below; the
// SSE4 and AVX bodies and the portable one agree bit for bit, the AVX-512 body fuses multiply-
// adds and uses finer reciprocal estimates in its full blocks, so its results may differ in the
// last bits (results are only ever compared within one process).
//
// Shared steps:
//   reciprocal of x:      r = 12-bit estimate (rcpss), then r' = (2 - x*r) * r
//   reciprocal sqrt of q: r = 12-bit estimate (rsqrtss), then r' = ((3 - (q*r)*r) * r) * 0.5
//   normalising a float3: L = sqrt((x*x + y*y) + z*z), v * reciprocal(L). No guard: a zero
//                         vector gives three NaN components (1/0 estimates to inf, 0*inf is NaN).
//
// Contracts shared by every kernel:
// - Counts are int32; a negative count (a count above 2^31 - 1 that was cast) is refused: nothing
//   is read or written, sumWords returns 0, nearEqualFloats returns false and the mesh kernels
//   return false.
// - Inputs and outputs may have any alignment; for every element-wise kernel the output may be
//   the input array itself.
// - No state but the level cache: any thread, concurrently on different data.
#pragma once

#include <cstdint>

#include "simd/vector_types.h"

namespace mu::simd {

// Area-weighted normal of every point: each triangle's cross(P1 - P0, P2 - P0), unnormalised,
// is added to its three corners in triangle order, then each sum is normalised. A point that no
// triangle (or only degenerate ones) references gets three NaN components. Every index must be
// below pointCount. Writes out[0, pointCount) and nothing else; false when a count is refused or
// the scratch sums cannot be allocated (nothing written).
bool triangleNormals(float3* out, const float3* points, const int32_t* indices, int32_t triangleCount,
                     int32_t pointCount);

// Tangent of every point with its handedness in w (+1 or -1), from the triangles' positions and
// UVs, weighted by UV area and corner angle, made orthogonal to normals[i]; points without a usable
// tangent get one built from the normal's smallest axis. Triangles with two coincident corners
// give their points NaN tangents with w = -1. A corner's angle comes from the cosine of its edges
// clamped to 1 in magnitude (rounding can push collinear edges past 1, which would otherwise make
// the point's tangent NaN). Same preconditions and result as triangleNormals.
bool triangleTangents(float4* out, const float3* points, const float2* uv, const float3* normals,
                      const int32_t* indices, int32_t triangleCount, int32_t pointCount);

// out[i] = b[i]*t + a[i]*(1 - t), with 1 - t computed once.
void lerpFloats(float* out, const float* a, const float* b, int32_t n, float t);

// Each float3 as lerpFloats, then normalised by length.
void lerpNormalize3(float3* out, const float3* a, const float3* b, int32_t n, float t);

// x, y, z as lerpNormalize3; w copied from a.
void lerpTangents4(float4* out, const float4* a, const float4* b, int32_t n, float t);

// Each float3 normalised by length, in place.
void normalize3(float3* data, int32_t n);

// data[i] *= s, in place.
void scaleFloats(float* data, float s, int32_t n);

// x of each element negated (the sign flips, also for zero), in place.
void negateX3(float3* data, int32_t n);
void negateX4(float4* data, int32_t n);

// dst.x = ((m0*p.x + m4*p.y) + m8*p.z) + m12, and so on for y (m1, m5, m9, m13) and z (m2, m6,
// m10, m14); m is 16 floats (vector_types.h). No perspective division. src and dst may be the
// same array. transformVectors3 leaves out the translation m12, m13, m14.
void transformPoints3(const float* m, const float3* src, float3* dst, int32_t n);
void transformVectors3(const float* m, const float3* src, float3* dst, int32_t n);

// False as soon as some |a[i] - b[i]| >= eps; true otherwise, also for n = 0. A NaN difference
// does not count as a mismatch.
bool nearEqualFloats(const float* a, const float* b, int32_t n, float eps);

// Component-wise minimum and maximum of n float3; with n = 0 nothing is written. NaN elements are
// not a supported input.
void minMaxFloat3(const float3* src, int32_t n, float3* minOut, float3* maxOut);

// Sum of the n words, each zero-extended, modulo 2^64.
uint64_t sumWords(const uint32_t* data, int32_t n);

}  // namespace mu::simd
