// Float matrices of renderer instances: the affine inverse and product in the host's matrix
// order (offset, X, Y, Z axes), and the relative instance matrix in the renderer's row form.
#pragma once

#include <array>

#include "host_vector.h"

namespace Zv {

// 12 floats: offset (x, y, z), then the X, Y and Z axes.
using AffineMatrix = std::array<float, 12>;
// 16 floats, row-major: rows 1 to 3 the images of the renderer's axes, row 4 the translation.
using InstanceMatrix = std::array<float, 16>;

inline constexpr InstanceMatrix identityInstanceMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

AffineMatrix toAffine(const cinema::HostMatrix& matrix);

// The inverse map; the identity when the axes' determinant is exactly 0.
AffineMatrix invertMatrix(const AffineMatrix& m);
// The map that applies `b` first and `a` second.
AffineMatrix multiplyMatrix(const AffineMatrix& a, const AffineMatrix& b);

// The placement of an instance relative to its source, both given as world matrices (already
// scaled to centimetres): a point p goes to instance(source⁻¹(p)), written with host vectors
// (x, y, z) as the renderer's (z, x, y).
InstanceMatrix relativeInstanceMatrix(const AffineMatrix& source, const AffineMatrix& instance);

// An affine matrix in the renderer's row form (the same reordering).
InstanceMatrix toInstanceMatrix(const AffineMatrix& m);

}  // namespace Zv
