// The tags of an object that the document conversion reads. Each tag is a node (type id, name,
// parameters, data container) with its own data:
//
//   5600 points         point positions (object space)
//   5604 polygons       four point indices each; c == d marks a triangle
//   5616 texture        a link to a material (parameter 1001), the name of the polygon selection
//                       it is restricted to (parameter 1006, empty = unrestricted), and its
//                       placement in the data container: offset u/v (1000, 1001), tiling u/v
//                       (1002, 1003)
//   5671 UVW            four (u, v, w) corners per polygon
//   5673 selection      a polygon selection; the tag's name names it
//   5711 normals        four normals per polygon, one per corner
//   5612 phong          smoothing with a limit angle (parameter 1000, radians)
//
// Tag data is not checked against the object's counts: a reader must.
#pragma once

#include <array>
#include <numbers>
#include <vector>

#include "host_node.h"
#include "polygon_selection.h"

namespace cinema {

inline constexpr int32_t tagPoints = 5600;
inline constexpr int32_t tagPolygons = 5604;
inline constexpr int32_t tagPhong = 5612;
inline constexpr int32_t tagTexture = 5616;
inline constexpr int32_t tagUvw = 5671;
inline constexpr int32_t tagPolygonSelection = 5673;
inline constexpr int32_t tagNormals = 5711;

inline constexpr int32_t textureMaterialLink = 1001;
inline constexpr int32_t textureRestriction = 1006;
inline constexpr int32_t textureOffsetU = 1000;
inline constexpr int32_t textureOffsetV = 1001;
inline constexpr int32_t textureTilesU = 1002;
inline constexpr int32_t textureTilesV = 1003;
inline constexpr int32_t phongAngle = 1000;

// The smoothing angle of a new phong tag, as the host sets it: 80 degrees with the angle limit
// on (the stand-in's phong tag always smooths within its angle).
inline constexpr double defaultPhongAngle = 80 * std::numbers::pi / 180;

class HostMaterial;

struct Polygon4 {
  int32_t a = 0, b = 0, c = 0, d = 0;
  bool IsTriangle() const { return c == d; }
  bool operator==(const Polygon4&) const = default;
};

using CornerVectors = std::array<Vec3, 4>;  // one per corner a, b, c, d

class HostTag : public HostNode {
 public:
  using HostNode::HostNode;
};

class PointTag : public HostTag {
 public:
  PointTag() : HostTag(tagPoints) {}
  std::vector<Vec3> points;
};

class PolygonTag : public HostTag {
 public:
  PolygonTag() : HostTag(tagPolygons) {}
  std::vector<Polygon4> polygons;
};

class UvwTag : public HostTag {
 public:
  UvwTag() : HostTag(tagUvw) {}
  std::vector<CornerVectors> corners;  // (u, v, w) per corner
};

class NormalTag : public HostTag {
 public:
  NormalTag() : HostTag(tagNormals) {}
  std::vector<CornerVectors> normals;
};

class SelectionTag : public HostTag {
 public:
  explicit SelectionTag(String name) : HostTag(tagPolygonSelection, std::move(name)) {}
  PolygonSelection selection;
};

class PhongTag : public HostTag {
 public:
  // `angle` in radians.
  explicit PhongTag(double angle = defaultPhongAngle);
};

class TextureTag : public HostTag {
 public:
  TextureTag() : HostTag(tagTexture) {}

  // The linked material; null when the link is empty or points nowhere.
  HostMaterial* material() const;
  void setMaterial(HostMaterial* material);
  // The restriction text (parameter 1006).
  String restriction() const { return parameter(textureRestriction).GetString(); }
  void setRestriction(const String& selection) { setParameter(textureRestriction, GeData(selection)); }
  // Fills the data container with offset and tiling.
  void setPlacement(double offsetU, double offsetV, double tilesU, double tilesV);
};

}  // namespace cinema
