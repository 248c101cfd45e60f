// Mesh extraction: the polygon objects collected for one walked object become triangle meshes,
// one per material group, written into the meshes of the connector object the caller has begun.
//
// Groups: polygons go to the group of the texture tag that covers them (named by the tag's
// material key), the later tag in the object's list winning; restricted tags cover the polygons
// of the selection they name. Corners: a triangle (a, b, c) gives c, b, a; a quadrangle gives
// (c, b, a) and (d, c, a). Positions are in world space times the unit factor, normals through
// the normal matrix and normalised.
//
// Bad data never reads out of bounds: a polygon with a point index outside the points is left
// out, corner data missing for a polygon reads as zero, and a selection range reaching before the
// first or past the last polygon is clipped to the polygons.
#pragma once

#include <unordered_map>

#include "conversion/document_walk.h"

namespace Zv {

struct SyncSession;

// Sends the meshes of every polygon object of `polygonList` for `owner`. False when the
// extraction fails (memory runs out, or anything else is thrown), reported on the host's
// diagnostic output; nothing it throws leaves it.
bool loadModel(SyncSession& session, const cinema::HostObject& owner, const ObjectList& polygonList,
               const std::unordered_map<const cinema::HostObject*, TextureTagList>& textureTagsByObject);

}  // namespace Zv
