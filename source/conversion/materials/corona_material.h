// The Corona material (host types 1032100 and 1035372, converted alike) as a material record, and
// the colour text every converter writes into the record's colour fields.
//
// A Corona material is a set of layers, each switched on by an integer parameter: diffuse,
// emission, refraction, reflection (roughness and specular), bump, normal map and opacity. A layer
// switched off leaves its fields at their defaults; the slots come in the order
// 0, 2, 1, 4 (bump), 4 (normal map), 9.
//
// Thread: the host's main thread, inside a material export (the strategies may fan out).
#pragma once

#include <string>

#include "conversion/materials/material_record.h"
#include "host_vector.h"

namespace Zv::conversion {

// "#RRGGBB": each component times 255, truncated toward zero and clamped to 0..255, as two
// upper-case hex digits. (1, 0.5, 0) gives "#FF7F00"; (1.5, -0.2, 1) gives "#FF00FF".
std::u16string toHexColor(const cinema::Vec3& color);

// Fills `record` from the Corona material of context.source and records "corona 8" in the
// session's "dccmaterial_type" list. False when the key has no host material (the slots are
// emptied and the names stay), else true.
bool convertCorona(ZvMaterial& record, const ConverterContext& context);

}  // namespace Zv::conversion
