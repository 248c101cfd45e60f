// The Octane material (host type 1029501) as a material record.
//
// An Octane material has a kind (integer 2509 of its data container) that decides which channels
// are read, in this order:
//   2510 diffuse, specular 0, roughness, bump, normal, opacity, emission
//   2511 diffuse and specular (or, with flag 2573 and float 2551 exactly 1, metallic 1 and the
//        specular colour as diffuse), roughness, bump, normal, opacity
//   2513 opacity 0, second specular, roughness, bump, normal, IOR (flag 2573: float 2551),
//        transmission
//   2514 diffuse, specular as diffuse, metallic, roughness, bump, normal, opacity
//   2516 diffuse, specular, metallic, roughness, bump, normal, opacity, emission
// Any other kind leaves the record's defaults under the key's names. Each channel has an enable
// integer; a value channel reads a colour (a grey of its float when the colour is black) and a
// link: a constant colour or float shader replaces the colour, any other shader becomes a slot.
//
// Thread: the host's main thread, inside a material export (the strategies may fan out).
#pragma once

#include "conversion/materials/material_record.h"

namespace Zv::conversion {

// Fills `record` from the Octane material of context.source and records "octane" in the
// session's "dccmaterial_type" list. False when the key has no host material (the slots are
// emptied and the names stay), else true. The blackbody emission's colour comes from the host's
// library 1036596, black when the host does not offer it.
bool convertOctane(ZvMaterial& record, const ConverterContext& context);

}  // namespace Zv::conversion
