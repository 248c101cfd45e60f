// The editor view a document opens with. The host shows every document through an active view
// that looks through a camera, the editor camera unless the user picked another. A scene file may
// describe its view; where it gives none, or a view without a camera, the document gets an editor
// camera that frames the whole scene from the front, to the right and above:
//
// - direction: heading 30 degrees, pitch -20 degrees, no bank (host_rotation.h), so the camera
//   looks along (-0.47, -0.34, 0.81), down at the scene from its front right;
// - distance: the sphere around the scene's bounding box just fits the camera's horizontal field
//   of view (a 36 mm lens on a 36 mm aperture, 53.13 degrees: √5 times the radius);
// - the box: every point of the polygon objects in the object tree, in world coordinates; in a
//   scene without points the positions of its objects; a scene without objects, or whose box is
//   a single point, is framed as a sphere of radius 100 around it (the origin when empty).
#pragma once

#include <optional>

#include "base_document.h"

namespace cinema {

inline constexpr double editorViewHeadingDegrees = 30;
inline constexpr double editorViewPitchDegrees = -20;
// The radius framed around a scene without extent.
inline constexpr double editorViewEmptyRadius = 100;

struct Box {
  Vec3 min, max;
};

// The world-space box the editor view frames; absent for a document without objects.
std::optional<Box> sceneBounds(const BaseDocument& document);

// Gives `document` an active view through a framing editor camera unless its view already looks
// through a camera; a view without a camera keeps its display filter.
void ensureEditorView(BaseDocument& document);

}  // namespace cinema
