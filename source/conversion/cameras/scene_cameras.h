// The document's points of view for the renderer: every camera object as a scene item
// (message 4) and the camera the active view looks through (message 5).
//
// A camera travels as nine floats in the renderer's axis order (host (x, y, z) as (z, x, y)):
//
//   index 0-2  position  the offset of the global matrix
//   index 3-5  forward   the matrix's Z axis
//   index 6-8  up        the matrix's Y axis
//
// The matrix is scaled to centimetres first, axes included, so for an unscaled camera at (1, 2, 3)
// in a metre document the record opens with (300, 100, 200) and both axes have length 100.
//
// Thread: the host's main thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "host_object.h"
#include "host_vector.h"

namespace Zv {

struct SyncSession;

using CameraRecord = std::array<float, 9>;

// The record of `matrix`, already in centimetres; each double clamped into the float range.
CameraRecord cameraRecord(const cinema::HostMatrix& matrix);

// 2·atan(0.5·aperture / focal length) in degrees; a focal length of 0 gives 180.
double fieldOfView(double aperture, double focalLength);

// The field of view of a camera object: the camera API's aperture and focal length for type
// 5103, the parameters 1006 and 500 (0 when absent) for type 1057516; nothing for other objects.
std::optional<double> cameraFieldOfView(const cinema::HostObject& object);

// What syncViewCamera sends for `camera` in a document of `centimetres` per unit.
struct ViewCamera {
  CameraRecord record{};
  float fieldOfView = 0;
};
ViewCamera viewCamera(const cinema::HostObject& camera, double centimetres);

// Queues every camera object of the document (breadth first, hidden and disabled ones too,
// generator caches not visited), sends them under the session's documentPath and returns how
// many were queued; 0, with nothing sent, when the walk cannot allocate.
// Precondition: a session is open on a document.
int32_t syncSceneCameras(SyncSession& session);

// Sends the active view's camera. False, and nothing sent, when there is no active view or the
// view has no camera. Precondition: a session is open on a document.
bool syncViewCamera(SyncSession& session);

}  // namespace Zv
