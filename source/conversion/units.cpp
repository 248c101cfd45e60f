#include "conversion/units.h"

namespace Zv {

namespace {

// Centimetres per unit, by unit code; a mile is counted as 160934 cm, as the renderer expects.
double unitFactor(int32_t code) {
  switch (code) {
    case 1: return 100000.0;
    case 2: return 100.0;
    case 3: return 1.0;
    case 4: return 0.1;
    case 5: return 1e-4;
    case 6: return 1e-7;
    case 7: return 160934.0;
    case 8: return 91.44;
    case 9: return 30.48;
    case 10: return 2.54;
    default: return 1.0;
  }
}

}  // namespace

double unitScaleToCentimeters(const cinema::BaseDocument* document) {
  if (!document) return 1.0;
  cinema::GeData data;
  if (!document->GetParameter(cinema::documentUnitScale, data) || data.GetType() != cinema::GeDataType::UnitScale) {
    return 1.0;
  }
  const cinema::UnitScaleData unit = data.GetUnitScale();
  return unit.scale * unitFactor(unit.unit);
}

cinema::HostMatrix scaleMatrix(const cinema::HostMatrix& matrix, double factor) {
  return {matrix.off * factor, matrix.x * factor, matrix.y * factor, matrix.z * factor};
}

}  // namespace Zv
