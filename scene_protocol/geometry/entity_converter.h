// The unit and axis converters: they rewrite scene data in place from one convention into
// another. `ms::ScaleConverter` multiplies lengths; `ms::FlipX_HandednessCorrector` mirrors the X
// axis; the two Z-up correctors turn a Z-up scene into a Y-up one, `ms::FlipYZ_ZUpCorrector` by
// remapping every value through (x, y, z) -> (x, z, -y), `ms::RotateX_ZUpCorrector` by turning
// only the root entities about X (their children and geometry follow them).
//
// A list is applied in order, each converter on the whole object: `convertEntity` on entities,
// `convertClip` on clips. The list `makeConverters` builds with `inverse` set converts back what
// the list without it converted (three FlipYZ undo one, seven RotateX undo one, the scale factors
// are reciprocal, FlipX undoes itself).
//
// Arrays a converter rewrites are made owned first, so a stream's buffer is never written.
// Presence bits are never changed. An entity holding an array of more than 2^31 - 1 elements is
// refused by `convertEntity` with a warning, before anything is changed. Converters hold no state
// besides the scale factor: a list may be shared by threads that convert different objects.
#pragma once

#include "assets/animation_clip.h"
#include "entities/camera.h"
#include "entities/curve.h"
#include "entities/light.h"
#include "entities/points.h"
#include "mesh/mesh.h"
#include "scene/scene.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ms {

class EntityConverter {
 public:
  virtual ~EntityConverter();
  // Base: `convertAnimationCurve` on each curve.
  virtual void convertAnimation(Animation& animation);
  // `convertAnimation` on each animation.
  virtual void convertClip(AnimationClip& clip);
  // Dispatches by type code (transform, camera, light, mesh, points, curve); a plain entity is
  // left alone.
  virtual void convertEntity(Entity& entity);
  virtual void convertTransform(Transform& transform) = 0;
  virtual void convertCamera(Camera& camera) = 0;
  virtual void convertLight(Light& light) = 0;
  virtual void convertMesh(Mesh& mesh) = 0;
  virtual void convertPoints(Points& points) = 0;
  virtual void convertCurve(Curve& curve) = 0;
  // Base: nothing.
  virtual void convertAnimationCurve(AnimationCurve& curve);
};

using EntityConverterPtr = std::shared_ptr<EntityConverter>;
using ConverterList = std::vector<EntityConverterPtr>;

// Multiplies every length by `scaleFactor`: positions, points, bind-pose and camera translations,
// the camera's and light's length values, point deltas of blend shapes, and the keys of animation
// curves marked as lengths (dataFlags bit 0).
class ScaleConverter : public EntityConverter {
 public:
  explicit ScaleConverter(float factor) : scaleFactor(factor) {}
  void convertTransform(Transform& transform) override;
  void convertCamera(Camera& camera) override;
  void convertLight(Light& light) override;
  void convertMesh(Mesh& mesh) override;
  void convertPoints(Points& points) override;
  void convertCurve(Curve& curve) override;
  void convertAnimationCurve(AnimationCurve& curve) override;

  float scaleFactor;
};

// Negates x: positions (x, y, z) -> (-x, y, z), rotations (x, y, z, w) -> (x, -y, -z, w),
// matrices mirrored on both sides (elements 1, 2, 3, 4, 8, 12 negated).
class FlipX_HandednessCorrector : public EntityConverter {
 public:
  void convertTransform(Transform& transform) override;
  void convertCamera(Camera& camera) override;
  void convertLight(Light& light) override;
  void convertMesh(Mesh& mesh) override;
  void convertPoints(Points& points) override;
  void convertCurve(Curve& curve) override;
  // Curves with dataFlags bit 1 set and bit 2 clear.
  void convertAnimationCurve(AnimationCurve& curve) override;
};

// Remaps every value: vectors (x, y, z) -> (x, z, -y), scales -> (x, z, y), matrices by
// mu::flipYZMatrix; cameras and lights also turn by r = (-s, 0, 0, s), s = 0.70710677, so they
// keep looking along their own axis.
class FlipYZ_ZUpCorrector : public EntityConverter {
 public:
  void convertAnimation(Animation& animation) override;
  void convertTransform(Transform& transform) override;
  void convertCamera(Camera& camera) override;
  void convertLight(Light& light) override;
  void convertMesh(Mesh& mesh) override;
  void convertPoints(Points& points) override;
  void convertCurve(Curve& curve) override;
  // Nothing: curves are converted with their animation (the rotation of a camera or light's
  // "Transform.rotation" also turns by r).
  void convertAnimationCurve(AnimationCurve& curve) override;
  void convertCurveWithContext(AnimationCurve& curve, const Animation& animation);
};

// Turns root entities (and root animations) about X: position (x, z, -y), rotation
// (x, z, -y, w) ⊗ r, scale (x, z, y). Everything else, geometry included, is left as it is.
class RotateX_ZUpCorrector : public EntityConverter {
 public:
  void convertAnimation(Animation& animation) override;
  void convertTransform(Transform& transform) override;
  void convertCamera(Camera& camera) override;
  void convertLight(Light& light) override;
  void convertMesh(Mesh& mesh) override;
  void convertPoints(Points& points) override;
  void convertCurve(Curve& curve) override;
  void convertAnimationCurve(AnimationCurve& curve) override;
};

// The import side of the convention pair. Only `zUpCorrection` is read: 0 FlipYZ, 1 RotateX.
struct ImportSettings {
  std::int32_t reserved[3] = {0, -1, 4};  // carried for the connector's record, not read
  std::int32_t zUpCorrection = 0;
};

EntityConverterPtr makeScaleConverter(float factor);
EntityConverterPtr makeFlipXCorrector();
EntityConverterPtr makeFlipYZCorrector();
EntityConverterPtr makeRotateXCorrector();

// The converters from `settings`' convention (coordinateSystem bit 0 X mirrored, bit 1 Z up;
// lengths in scaleFactor units) to the receiver's, or back with `inverse`:
//   a scale converter by 1 / scaleFactor (scaleFactor with inverse) unless it is 1;
//   FlipX for coordinate systems 1 and 3;
//   for 2 and 3: FlipYZ (three with inverse) or RotateX (seven with inverse), by zUpCorrection.
// A scale factor that is not a finite positive number with a finite positive reciprocal (a unit
// of 0, a negative or non-finite unit) would collapse or blow up the positions: the result is
// `previous`, with a warning through mu::debugPrint.
ConverterList makeConverters(const ImportSettings& import, const SceneSettings& settings,
                             bool inverse, const ConverterList& previous = {});

}  // namespace ms
