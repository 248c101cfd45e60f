#include "conversion/instance_matrix.h"

#include "conversion/units.h"

namespace Zv {

namespace {

// Component access in the affine layout: slot 0 the offset, slots 1 to 3 the axes.
float& at(AffineMatrix& m, int slot, int component) { return m[3 * slot + component]; }
float at(const AffineMatrix& m, int slot, int component) { return m[3 * slot + component]; }

// The axes of `m` applied to the vector (x, y, z).
std::array<float, 3> applyAxes(const AffineMatrix& m, float x, float y, float z) {
  std::array<float, 3> out{};
  for (int c = 0; c < 3; ++c) out[c] = at(m, 1, c) * x + at(m, 2, c) * y + at(m, 3, c) * z;
  return out;
}

}  // namespace

AffineMatrix toAffine(const cinema::HostMatrix& matrix) {
  const cinema::Vec3 vectors[4] = {matrix.off, matrix.x, matrix.y, matrix.z};
  AffineMatrix m{};
  for (int slot = 0; slot < 4; ++slot) {
    at(m, slot, 0) = clampToFloat(vectors[slot].x);
    at(m, slot, 1) = clampToFloat(vectors[slot].y);
    at(m, slot, 2) = clampToFloat(vectors[slot].z);
  }
  return m;
}

AffineMatrix invertMatrix(const AffineMatrix& m) {
  // Columns X, Y, Z of the 3x3 axis block: a(r, c) is row r of axis c.
  const auto a = [&m](int row, int axis) { return at(m, axis + 1, row); };
  const float c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
  const float c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
  const float c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
  const float determinant = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
  if (determinant == 0.0f) return {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  // inverse(r, c) = cofactor(c, r) / determinant
  float inverse[3][3];
  inverse[0][0] = c00;
  inverse[1][0] = c01;
  inverse[2][0] = c02;
  inverse[0][1] = a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2);
  inverse[1][1] = a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0);
  inverse[2][1] = a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1);
  inverse[0][2] = a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1);
  inverse[1][2] = a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2);
  inverse[2][2] = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
  const float scale = 1.0f / determinant;
  AffineMatrix out{};
  for (int row = 0; row < 3; ++row) {
    for (int axis = 0; axis < 3; ++axis) at(out, axis + 1, row) = inverse[row][axis] * scale;
  }
  const auto offset = applyAxes(out, at(m, 0, 0), at(m, 0, 1), at(m, 0, 2));
  for (int c = 0; c < 3; ++c) at(out, 0, c) = -offset[c];
  return out;
}

AffineMatrix multiplyMatrix(const AffineMatrix& a, const AffineMatrix& b) {
  AffineMatrix out{};
  for (int slot = 0; slot < 4; ++slot) {
    auto image = applyAxes(a, at(b, slot, 0), at(b, slot, 1), at(b, slot, 2));
    for (int c = 0; c < 3; ++c) at(out, slot, c) = image[c] + (slot == 0 ? at(a, 0, c) : 0.0f);
  }
  return out;
}

InstanceMatrix toInstanceMatrix(const AffineMatrix& t) {
  // Host (x, y, z) is the renderer's (z, x, y): the renderer's X axis is the host's Z axis.
  const auto row = [&t](int slot) { return std::array<float, 3>{at(t, slot, 2), at(t, slot, 0), at(t, slot, 1)}; };
  const auto z = row(3), x = row(1), y = row(2), offset = row(0);
  return {z[0], z[1], z[2], 0, x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, offset[0], offset[1], offset[2], 1};
}

InstanceMatrix relativeInstanceMatrix(const AffineMatrix& source, const AffineMatrix& instance) {
  return toInstanceMatrix(multiplyMatrix(instance, invertMatrix(source)));
}

}  // namespace Zv
