// The host's standard material (type 5703) as a material record.
//
// The standard material is a set of numbered channels, each switched on or off and holding at
// most one shader, plus reflectance layers whose parameters sit at a base id per layer. The
// converter reads colour (0), luminance (1), transparency (2), reflectance (3, first layer:
// roughness, specular, metallic), bump (6), normal (13) and alpha (7), in that order, so the slots
// come as 0, 6, 2, 1, 3, 4 (bump), 4 (normal), 9. A channel switched off leaves its fields at
// their defaults, except luminance, which then writes emission off and strength 0.
//
// Thread: the host's main thread, inside a material export (the strategies may fan out).
#pragma once

#include "conversion/materials/material_record.h"

namespace Zv::conversion {

// Fills `record` from the standard material of context.source and records "standard" in the
// session's "dccmaterial_type" list. False when the key has no host material (the slots are
// emptied and the names stay), else true.
bool convertStandard(ZvMaterial& record, const ConverterContext& context);

}  // namespace Zv::conversion
