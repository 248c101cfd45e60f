// The camera objects the conversion reads: the host's camera (type 5103) with its camera API,
// and a second camera type (1057516) read through its parameters. Both keep the aperture in
// parameter 1006 and the focal length in parameter 500 (millimetres), so the camera API and the
// parameters always agree.
#pragma once

#include "host_object.h"

namespace cinema {

inline constexpr int32_t objectCameraAlt = 1057516;
inline constexpr int32_t cameraAperture = 1006;
inline constexpr int32_t cameraFocalLength = 500;

inline bool isCameraObject(const HostObject& object) {
  return object.isOfType(objectCamera) || object.isOfType(objectCameraAlt);
}

// The camera API of a type-5103 camera (36 mm aperture and focal length unless set).
double apertureWidth(const HostObject& camera);
double focalLength(const HostObject& camera);

}  // namespace cinema
