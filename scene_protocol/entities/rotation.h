// Quaternion and matrix helpers of the scene model's transforms. Quaternions are (x, y, z, w),
// w last; a float4x4 is row-major with rows 0-2 the basis vectors and row 3 the translation.
#pragma once

#include "simd/vector_types.h"

namespace mu {

// Spherical interpolation; b is negated first when dot(a, b) < 0, and from dot >= 0.95 on the
// result is the normalised linear blend. slerp(q, -q, 0.5) == q.
float4 slerp(const float4& a, const float4& b, float t);

// +1 when the determinant of m's 3x3 part is zero or positive, else -1.
float determinantSign(const float4x4& m);

// The unit rotation of m's 3x3 part (rows normalised and multiplied by determinantSign).
float4 matrixToRotation(const float4x4& m);

// True when every element differs by less than eps.
bool nearEqualMatrix(const float4x4& a, const float4x4& b, float eps);

}  // namespace mu
