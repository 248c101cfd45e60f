/*
 * Gives a document whose view has no camera an editor camera that frames the scene. The object
 * tree is reduced to a global bounding box, the box to a camera matrix, and the document takes
 * ownership of the camera before the view pointing at it is stored.
 */
#include "editor_view.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "host_camera.h"
#include "host_rotation.h"

namespace cinema {

namespace {

constexpr double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// The first point becomes a box of zero size, so an empty optional means that nothing was added.
void grow(std::optional<Box>& box, const Vec3& p) {
  if (!box) {
    box = Box{p, p};
    return;
  }
  box->min = {std::min(box->min.x, p.x), std::min(box->min.y, p.y), std::min(box->min.z, p.z)};
  box->max = {std::max(box->max.x, p.x), std::max(box->max.y, p.y), std::max(box->max.z, p.z)};
}

// Every object of the tree starting at `first`, parents before children.
template <typename Visit>
void forEachObject(const HostObject* first, const Visit& visit) {
  // Siblings are looped over and only children recurse, so stack use follows the tree's depth.
  for (const HostObject* object = first; object; object = object->next()) {
    visit(*object);
    forEachObject(object->firstChild(), visit);
  }
}

// The editor camera's matrix: looking along the default direction at the sphere around `box`.
HostMatrix framingMatrix(const std::optional<Box>& box, const HostObject& camera) {
  const Vec3 hpb{radians(editorViewHeadingDegrees), radians(editorViewPitchDegrees), 0};
  const Vec3 centre = box ? (box->min + box->max) * 0.5 : Vec3{};
  // Half the diagonal: a box of 2 x 2 x 1 has diagonal 3 and radius 1.5.
  const double extent = box ? length(box->max - box->min) * 0.5 : 0;
  // No box, or a single point, gives extent 0, which would put the camera right at the centre.
  const double radius = extent > 0 ? extent : editorViewEmptyRadius;
  const double halfAngle = std::atan(0.5 * apertureWidth(camera) / focalLength(camera));
  const Vec3 forward = hpbToMatrix(hpb).z;
  // The sine makes the sphere touch the view cone: at a half angle of 30 degrees the camera stands
  // two radii behind the centre.
  return composeMatrix(centre - forward * (radius / std::sin(halfAngle)), hpb, Vec3{1, 1, 1});
}

}  // namespace

std::optional<Box> sceneBounds(const BaseDocument& document) {
  std::optional<Box> points;
  std::optional<Box> positions;
  forEachObject(document.firstObject(), [&](const HostObject& object) {
    const HostMatrix global = object.globalMatrix();
    grow(positions, global.off);
    for (int32_t i = 0; i < object.pointCount(); ++i) grow(points, global.apply(object.points()[i]));
  });
  // Once any object has points, objects without them no longer count; positions serve only a scene
  // with no points at all.
  return points ? points : positions;
}

void ensureEditorView(BaseDocument& document) {
  ViewSettings view = document.activeView().value_or(ViewSettings{});
  if (view.camera != nullptr) return;
  auto camera = std::make_unique<HostObject>(objectCamera, String("Editor camera"));
  camera->setLocalMatrix(framingMatrix(sceneBounds(document), *camera));
  view.camera = document.setEditorCamera(std::move(camera));
  document.setActiveView(view);
}

}  // namespace cinema
