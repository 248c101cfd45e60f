#include "conversion/cameras/scene_cameras.h"

#include <cassert>
#include <cmath>
#include <deque>
#include <new>
#include <numbers>

#include "base_document.h"
#include "conversion/object_ids.h"
#include "conversion/units.h"
#include "diagnostic_output.h"
#include "host_camera.h"
#include "host_text.h"
#include "session/sync_session.h"
#include "sync_connector.h"

namespace Zv {

using cinema::HostObject;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kOneDegree = 0.017453292519943295;
constexpr double kViewFieldOfView = 36.0;  // a view camera of another type

void putAxis(CameraRecord& record, size_t at, const cinema::Vec3& v) {
  record[at] = clampToFloat(v.z);
  record[at + 1] = clampToFloat(v.x);
  record[at + 2] = clampToFloat(v.y);
}

void queueSceneItem(SyncSession& session, const HostObject& camera, double fov, double centimetres) {
  const CameraRecord record = cameraRecord(scaleMatrix(camera.globalMatrix(), centimetres));
  const std::u16string id = objectId(camera.guid());
  const std::u16string name = toWide(camera.name());
  addSceneItem(session.connector, id.c_str(), name.c_str(), record.data(), clampToFloat(fov));
}

}  // namespace

CameraRecord cameraRecord(const cinema::HostMatrix& matrix) {
  CameraRecord record{};
  putAxis(record, 0, matrix.off);
  putAxis(record, 3, matrix.z);
  putAxis(record, 6, matrix.y);
  return record;
}

double fieldOfView(double aperture, double focalLength) {
  return 2.0 * std::atan(0.5 * aperture / focalLength) * kDegreesPerRadian;
}

std::optional<double> cameraFieldOfView(const HostObject& object) {
  // The host's camera keeps its parameters in step with its camera API, so either reading serves
  // the view camera, which reads the parameters for both types.
  if (object.isOfType(cinema::objectCamera)) {
    return fieldOfView(cinema::apertureWidth(object), cinema::focalLength(object));
  }
  if (object.isOfType(cinema::objectCameraAlt)) {
    return fieldOfView(object.parameter(cinema::cameraAperture).GetFloat(),
                       object.parameter(cinema::cameraFocalLength).GetFloat());
  }
  return std::nullopt;
}

ViewCamera viewCamera(const HostObject& camera, double centimetres) {
  ViewCamera view{cameraRecord(scaleMatrix(camera.globalMatrix(), centimetres)),
                  clampToFloat(cameraFieldOfView(camera).value_or(kViewFieldOfView))};
  // A camera looking straight up or down gets the host's Y direction as forward. Kept as the
  // renderer has always received it, deliberately: the test reads the local pitch through fmod
  // (so -270 degrees counts as down), and the replacement has length 1 where the matrix's axes
  // have the unit factor's length.
  const double e = std::fmod(camera.rotation().y, std::numbers::pi);
  if (std::abs(std::abs(e) - std::numbers::pi / 2) <= kOneDegree) {
    view.record[3] = 0;
    view.record[4] = 0;
    view.record[5] = e >= 0 ? 1.0f : -1.0f;
  }
  return view;
}

int32_t syncSceneCameras(SyncSession& session) {
  assert(session.document && session.connector);
  const double centimetres = unitScaleToCentimeters(session.document);
  int32_t count = 0;
  try {
    // Breadth first: each entry starts a run of siblings.
    std::deque<HostObject*> runs{session.document->firstObject()};
    while (!runs.empty()) {
      HostObject* run = runs.front();
      runs.pop_front();
      for (HostObject* object = run; object; object = object->next()) {
        if (const auto fov = cameraFieldOfView(*object)) {
          queueSceneItem(session, *object, *fov, centimetres);
          ++count;
        }
        if (object->firstChild()) runs.push_back(object->firstChild());
      }
    }
  } catch (const std::bad_alloc&) {
    cinema::printDiagnostic(cinema::String("Scene cameras: out of memory, nothing sent"));
    return 0;
  }
  sendSceneItems(session.connector, session.documentPath.c_str());
  return count;
}

bool syncViewCamera(SyncSession& session) {
  assert(session.document && session.connector);
  const auto& view = session.document->activeView();
  // The view may look through no camera at all.
  if (!view || !view->camera) return false;
  const ViewCamera camera = viewCamera(*view->camera, unitScaleToCentimeters(session.document));
  sendCamera(session.connector, camera.record.data(), camera.fieldOfView);
  return true;
}

}  // namespace Zv
