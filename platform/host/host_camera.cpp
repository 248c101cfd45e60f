#include "host_camera.h"

namespace cinema {

namespace {

// The host's camera reports 36 mm for a lens nobody set.
constexpr double defaultMillimetres = 36.0;

double floatParameter(const HostObject& camera, int32_t id) {
  GeData value;
  return camera.parameter(id, value) ? value.GetFloat() : defaultMillimetres;
}

}  // namespace

double apertureWidth(const HostObject& camera) { return floatParameter(camera, cameraAperture); }

double focalLength(const HostObject& camera) { return floatParameter(camera, cameraFocalLength); }

}  // namespace cinema
