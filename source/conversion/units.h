// Document lengths in centimetres: the factor every length sent to the renderer is multiplied
// by, and the matrix scaling that applies it.
#pragma once

#include "base_document.h"
#include "host_vector.h"

namespace Zv {

// Centimetres per document unit: the unit-scale data's scale times its unit's factor; 1.0 for
// no document or no unit data, and the scale alone for an unknown unit code.
double unitScaleToCentimeters(const cinema::BaseDocument* document);

// All twelve numbers of `matrix` times `factor`: world-space points come out in centimetres.
cinema::HostMatrix scaleMatrix(const cinema::HostMatrix& matrix, double factor);

// A double as a float of a record, clamped to the float range first (NaN stays NaN). Inline:
// mesh extraction calls it for every coordinate.
inline float clampToFloat(double value) {
  constexpr double kFloatMax = 3.4028234663852886e38;
  if (value > kFloatMax) return static_cast<float>(kFloatMax);
  if (value < -kFloatMax) return static_cast<float>(-kFloatMax);
  return static_cast<float>(value);
}

}  // namespace Zv
