// The 4x4 float matrix of an instance, four rows of four. Rows 1 to 3 are the axis vectors, row
// 4 the translation: a point (x, y, z) maps to x*row1 + y*row2 + z*row3 + row4; the fourth
// column (m3, m7, m11, m15) is never read. The scale diag(2, 2, 2) with translation (10, 0, 0):
//   2 0 0 0 | 0 2 0 0 | 0 0 2 0 | 10 0 0 1
#pragma once

#include <array>

namespace Zv {

using Matrix4 = std::array<float, 16>;

inline constexpr Matrix4 identityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace Zv
