/*
 * Makes the shaders that carry Octane constants and emission settings, and holds the one optional
 * library that turns a temperature into a colour. The makers fill the parameters of a new
 * HostShader and hand its ownership to the caller. The colour query looks the library up on each
 * call, so installing or removing one takes effect at once.
 */
#include "octane_nodes.h"

#include <algorithm>
#include <optional>

namespace cinema {

namespace {

std::optional<OctaneLibrary>& installedLibrary() {
  static std::optional<OctaneLibrary> library;
  return library;
}

std::unique_ptr<HostShader> shaderWith(int32_t type, int32_t id, const GeData& value) {
  auto shader = std::make_unique<HostShader>(type);
  shader->setParameter(id, value);
  return shader;
}

}  // namespace

std::unique_ptr<HostShader> makeOctaneColor(const Vec3& color) {
  return shaderWith(shaderOctaneColor, octaneColorValue, GeData(color));
}

std::unique_ptr<HostShader> makeOctaneFloat(double value) {
  return shaderWith(shaderOctaneFloat, octaneFloatValue, GeData(value));
}

std::unique_ptr<HostShader> makeBlackbodyEmission(double temperature, double power) {
  auto node = shaderWith(emissionBlackbody, blackbodyTemperature, GeData(temperature));
  node->setParameter(blackbodyPower, GeData(power));
  return node;
}

std::unique_ptr<HostShader> makeTextureEmission(double power) {
  return shaderWith(emissionTexture, textureEmissionPower, GeData(power));
}

// The pointer leads into the static optional: a later install overwrites what it points to, and
// removal leaves it dangling.
const OctaneLibrary* octaneLibrary() {
  const auto& library = installedLibrary();
  return library ? &*library : nullptr;
}

void installOctaneLibrary(const OctaneLibrary& library) { installedLibrary() = library; }

void removeOctaneLibrary() { installedLibrary().reset(); }

Vec3 blackbodyColor(double temperature, double /*second*/) {
  // The negated test also catches NaN, for which a plain `temperature <= 0.0` would be false.
  if (!(temperature > 0.0)) return {0, 0, 0};
  const double warm = std::min(1.0, 6600.0 / temperature);
  const double cool = std::min(1.0, temperature / 6600.0);
  // Green follows the smaller channel: 26400 K gives warm 0.25 and cool 1, so (0.25, 0.25, 1).
  return {warm, std::min(warm, cool), cool};
}

// The real library is reached through a raw function table; the stand-in's optional entry keeps
// the check the plug-in must make before calling it.
Vec3 octaneTemperatureColor(double temperature) {
  const OctaneLibrary* library = octaneLibrary();
  if (library == nullptr || library->temperatureColor == nullptr) return {0, 0, 0};
  return library->temperatureColor(temperature, 0.0);
}

}  // namespace cinema
