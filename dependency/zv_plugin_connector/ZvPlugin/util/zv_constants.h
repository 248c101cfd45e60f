// Named constants shared by the connector and the scene protocol: the scene server's render
// states, the renderer's material library, the default material name, and the names of the
// shared-memory mappings and registry key through which the renderer is found.
//
// Every value is read-only and usable from any thread and from any static initialiser: the texts
// are constant-initialised views of string literals (so `.data()` is also NUL-terminated), and
// the render-state map is built on first use.
#pragma once

#include "transport/session_header.h"  // sessionIdHeader, noSessionId: the scene server's session

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Zv {

// Scene server state name (exact, case-sensitive) to result code (util/result_codes.h); "WAIT"
// gives the code of a renderer that did not become ready in time. A name not
// in the map finds nothing; the caller decides what that means.
const std::unordered_map<std::string, int32_t>& renderStateCodes();

// The renderer's material library by the connector material's type index. Precondition: the
// index is 0 to 9; any other index selects no entry.
inline constexpr size_t materialTypeCount = 10;

// Asset path of each material type, written as the XML "Type" of the material.
inline constexpr std::array<std::u16string_view, materialTypeCount> materialLibraryPaths = {
    u"/Game/MatLib2/Base/Base/Base_9/m.m",  u"/Game/MatLib2/Base/Base/Base_2/m.m",
    u"/Game/MatLib2/Base/Base/Base_5/m.m",  u"/Game/MatLib2/Base/Base/Base_11/m.m",
    u"/Game/MatLib2/Base/Base/Base_6/m.m",  u"/Game/MatLib2/Base/Base/Base_12/m.m",
    u"/Game/MatLib2/Base/Base/Base_13/m.m", u"/Game/MatLib2/Base/Base/Base_15/m.m",
    u"/Game/MatLib2/Base/Base/Base_17/m.m", u"/Game/MatLib2/Base/Base/Base_18/m.m",
};

// Template name of each material type, sent as the scene-protocol property "type".
inline constexpr std::array<std::string_view, materialTypeCount> materialTemplateNames = {
    "template_custom",   "template_transparent", "template_water",        "template_car_paint",
    "template_displacement", "template_cloth",   "template_custom_alpha", "template_foliage",
    "template_video",    "template_grass",
};

// The material of an object that names none.
inline constexpr std::u16string_view defaultMaterialName = u"No Material";

// Named file mappings shared with the renderer; both sides open the same names, so the texts are
// used exactly.
inline constexpr std::u16string_view bulkMappingName = u"84FB12B2EBCB82AB1DEDE669D1309DB6";
inline constexpr std::string_view statusMappingName = "E35404FC215ED0F65A4EC1CCBB898CC8";
inline constexpr std::string_view portMappingName = "BD7A725E37C60EEFD473703CF7EC26DD";

// Registry key whose value "DisplayIcon" locates the renderer's installation.
inline constexpr std::u16string_view rendererUninstallKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zo Rudeda";

}  // namespace Zv
