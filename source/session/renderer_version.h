// The installed renderer's version: its text, and its number for comparisons.
//
// The number of "a.b.c.d" is a·10^12 + b·10^8 + c·10^4 + d. Each part counts its leading decimal
// digits (none gives 0) and is clamped to 9999, so a large part never spills into the next
// weight; parts beyond the fourth add nothing; an empty text gives 0.
//
// Thread: any.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Zv {

// The first renderer versions that take V2 materials, and lights as entities (message 14) with
// a root group under group 0 and area sizes in renderer units.
inline constexpr int64_t firstV2MaterialVersion = 2000300000000;
inline constexpr int64_t firstJsonLightsVersion = 2000700000000;

int64_t rendererVersionNumber(std::u16string_view version);

// The installed version text in full (the connector is asked for its length first); empty when
// no renderer is installed.
std::u16string readInstalledVersion();

}  // namespace Zv
