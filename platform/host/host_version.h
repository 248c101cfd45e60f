// The host API version a build is made for, set by the build (ZVBRIDGE_HOST_VERSION): 23 (R23),
// 24 (S24), 2023, 2025 or 2026. The builds differ only where the host's API does: R23 has no node
// materials; S24 and 2023 read node port values through the attribute "constant", 2025 and 2026
// through "effectivevalue".
//
// The constants have internal linkage on purpose: a test program may link translation units
// built for two versions (the node-material code of one version beside the rest of another).
#pragma once

#include <cstdint>

#ifndef ZV_HOST_VERSION
#error "ZV_HOST_VERSION is set by the build (CMake option ZVBRIDGE_HOST_VERSION)"
#endif

namespace cinema {

constexpr int32_t hostVersion = ZV_HOST_VERSION;
static_assert(hostVersion == 23 || hostVersion == 24 || hostVersion == 2023 || hostVersion == 2025 ||
                  hostVersion == 2026,
              "ZV_HOST_VERSION is one of 23, 24, 2023, 2025, 2026");

constexpr bool hostHasNodeMaterials = hostVersion >= 24;

}  // namespace cinema
