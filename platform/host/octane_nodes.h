// What the conversion reads of the Octane renderer's data in a document: the Octane
// material (1029501), its two constant-value shaders, its two emission nodes, and the Octane
// library the host may offer (1036596).
//
// The Octane material is a plain HostMaterial of type materialOctane: its kind (2509), a flag
// (2573) and a float (2551) sit in its data container; its channels are integer, float, colour
// and link parameters of the material itself. The constant shaders and the emission nodes are
// HostShaders the material owns (HostMaterial::addShader / linkShader) and links from its
// parameters; the emission node hangs on the material's link 2557:
//   blackbody emission 1029641: float 2020 temperature (kelvin), float 2021 power;
//   texture emission 1029642:   float 2171 power, link 2170 to the emitted shader.
//
// The library is process-wide and absent until a test installs it. When present, it may or may
// not offer its colour entry; callers check both before calling (octaneTemperatureColor).
//
// Thread rules: as for the material that holds the nodes; the library is installed and removed
// by test set-up on the main thread, before any conversion reads it.
#pragma once

#include <cstdint>
#include <memory>

#include "host_shader.h"
#include "host_vector.h"

namespace cinema {

inline constexpr int32_t materialOctane = 1029501;

// Constant-value shaders: a colour (parameter 1200) and a grey of one float (parameter 1080).
inline constexpr int32_t shaderOctaneColor = 1029504;
inline constexpr int32_t octaneColorValue = 1200;
inline constexpr int32_t shaderOctaneFloat = 1029506;
inline constexpr int32_t octaneFloatValue = 1080;

// Emission nodes and their parameters.
inline constexpr int32_t emissionBlackbody = 1029641;
inline constexpr int32_t blackbodyTemperature = 2020;
inline constexpr int32_t blackbodyPower = 2021;
inline constexpr int32_t emissionTexture = 1029642;
inline constexpr int32_t textureEmissionPower = 2171;
inline constexpr int32_t textureEmissionLink = 2170;

inline constexpr int32_t libraryOctane = 1036596;

std::unique_ptr<HostShader> makeOctaneColor(const Vec3& color);
std::unique_ptr<HostShader> makeOctaneFloat(double value);
std::unique_ptr<HostShader> makeBlackbodyEmission(double temperature, double power);
// Link 2170 is left unset; link it with HostMaterial::linkShader.
std::unique_ptr<HostShader> makeTextureEmission(double power);

// The entries of library 1036596 the conversion calls; an entry may be missing (null).
struct OctaneLibrary {
  // The colour of a light of `temperature` kelvin; the host passes 0.0 as `second`.
  Vec3 (*temperatureColor)(double temperature, double second) = nullptr;
};

// The installed library, or null when the host does not offer it.
const OctaneLibrary* octaneLibrary();
// Installs `library` (copied), replacing any earlier one.
void installOctaneLibrary(const OctaneLibrary& library);
// Back to no library.
void removeOctaneLibrary();

// The stand-in's temperature colour, a blackbody-like mapping with hand-checkable values:
// r = min(1, 6600 / K), b = min(1, K / 6600), g = min(r, b), so 6600 K is white, lower
// temperatures warm (3300 K: (1, 0.5, 0.5)), higher ones cool (13200 K: (0.5, 0.5, 1)).
// K ≤ 0 (or NaN) is black; `second` is ignored.
Vec3 blackbodyColor(double temperature, double second);

// The library's temperature colour when the library is present and offers the entry, else black.
Vec3 octaneTemperatureColor(double temperature);

}  // namespace cinema
