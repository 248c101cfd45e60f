/*
 * Rewrites the vectors, rotations, matrices and animation keys of a scene in place, to change its
 * unit, handedness or up axis. convertEntity turns away oversized entities and then dispatches by
 * kind; each kind's conversion starts with convertTransform before it touches data of its own.
 * Clips reach their keys through convertAnimation, where a curve's flags tell lengths, directions
 * and magnitudes apart. makeConverters puts the steps for the given settings into one list and
 * builds the inverse from the same classes. Nothing marks an entity as converted, so a second pass
 * changes it again.
 */
#include "geometry/entity_converter.h"

#include "geometry/vector_math.h"
#include "memory/debug_print.h"
#include "simd/vector_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace ms {
namespace {

constexpr std::uint64_t kMaxElements = 0x7fffffff;
constexpr std::size_t kKeyTimeBytes = 4;
constexpr float kS = 0.70710677f;
// A turn of -90 degrees about X: the half angle is -45 degrees, so x is -0.7071 and w is 0.7071.
constexpr mu::float4 kR{-kS, 0, 0, kS};
// Mirroring X on both sides of a matrix negates the elements that have exactly one of row and
// column equal to 0. Element 0 would be negated twice and so stays; element 12 is the X
// translation.
constexpr int kMirroredElements[] = {1, 2, 3, 4, 8, 12};

using mu::float3;
using mu::float4;

// The same -90 degree turn about X for a vector: (1, 2, 3) becomes (1, 3, -2). Four turns lead
// back to the start, so three more undo one; the inverse list relies on this.
float3 flipYZ(const float3& v) { return {v.x, v.z, -v.y}; }
float4 flipYZ(const float4& v) { return {v.x, v.z, -v.y, v.w}; }
// For magnitudes such as scales, which change places but take no sign: (1, 2, 3) becomes (1, 3,
// 2).
float3 swapYZ(const float3& v) { return {v.x, v.z, v.y}; }
float4 swapYZ(const float4& v) { return {v.x, v.z, v.y, v.w}; }
// In a mirror across X a turn about X keeps its sense while turns about Y and Z reverse, hence the
// two negated parts.
float4 flipXRotation(const float4& q) { return {q.x, -q.y, -q.z, q.w}; }
// (x, z, -y, w) ⊗ r written out.
float4 rotateX(const float4& q) {
  return {kS * (q.x - q.w), kS * (q.y + q.z), kS * (q.z - q.y), kS * (q.w + q.x)};
}

template <class T, class F>
void rewrite(mu::AlignedArray<T>& values, F f) {
  T* v = values.data();  // owned first
  for (std::uint64_t i = 0; i < values.size(); ++i) v[i] = f(v[i]);
}

// The mu routines take 32-bit counts. The limit checked in convertEntity keeps this cast exact for
// the entities it dispatches.
std::uint32_t count32(std::uint64_t n) { return static_cast<std::uint32_t>(n); }

void scaleArray(mu::AlignedArray<float3>& values, float f) {
  mu::scaleFloat3(values.data(), f, count32(values.size()));
}
void negateX(mu::AlignedArray<float3>& values) {
  mu::negateXFloat3(values.data(), count32(values.size()));
}
void negateX(mu::AlignedArray<float4>& values) {
  mu::negateXFloat4(values.data(), count32(values.size()));
}

// A change of unit reaches only the translation, elements 12 to 14; the rotation and scale
// elements hold ratios, not lengths.
void scaleTranslation(mu::float4x4& m, float f) {
  for (int i = 12; i < 15; ++i) m[i] *= f;
}
void mirrorX(mu::float4x4& m) {
  for (const int i : kMirroredElements) m[i] = -m[i];
}

template <class F>
void forEachFrame(Mesh& mesh, F f) {
  for (const auto& shape : mesh.blend_shapes) {
    // The conditional yields a temporary copy of the frame list, empty for a null shape. Its
    // pointers still lead to the mesh's own frames, so `f` edits those and not copies.
    for (const auto& frame : shape ? shape->frames : BlendShapeFrameList{}) {
      if (frame) f(*frame);
    }
  }
}

template <class F>
void forEachSplineArray(Curve& curve, F f) {
  for (const auto& spline : curve.splines) {
    if (!spline) continue;
    f(spline->positions1);
    f(spline->positions2);
    f(spline->positions3);
  }
}

// Applies `f` to the N floats of every key's value (after its 4-byte time, which stays).
template <int N, class F>
void rewriteKeys(AnimationCurve& curve, F f) {
  for (std::uint64_t i = 0; i < curve.keyCount(); ++i) {
    char* key = curve.keyAt(i) + kKeyTimeBytes;
    // The value is copied out and back because the key is raw bytes, with no promise that it is
    // aligned for float access.
    std::array<float, N> v;
    std::memcpy(v.data(), key, sizeof(v));
    v = f(v);
    std::memcpy(key, v.data(), sizeof(v));
  }
}

using Type = AnimationCurve::DataType;

bool isType(const AnimationCurve& curve, Type type) {
  return curve.dataType == static_cast<std::int32_t>(type);
}
bool hasFlag(const AnimationCurve& curve, std::uint32_t bit) {
  return (curve.dataFlags & bit) != 0;
}

std::array<float, 3> toArray(const float3& v) { return {v.x, v.y, v.z}; }
std::array<float, 4> toArray(const float4& v) { return {v.x, v.y, v.z, v.w}; }
float3 vec3(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }
float4 vec4(const std::array<float, 4>& a) { return {a[0], a[1], a[2], a[3]}; }

// Float3 and Float4 keys of a Z-up curve: swapped (magnitudes) or remapped (directions).
void remapVectorKeys(AnimationCurve& curve) {
  // A magnitude key (1, 2, 3) becomes (1, 3, 2), a direction key (1, 3, -2). The fourth float of a
  // Float4 key stays in both cases.
  const bool swap = hasFlag(curve, AnimationCurve::kMagnitudeValues);
  if (isType(curve, Type::Float3)) {
    rewriteKeys<3>(curve,
                   [swap](auto v) { return toArray(swap ? swapYZ(vec3(v)) : flipYZ(vec3(v))); });
  } else if (isType(curve, Type::Float4)) {
    rewriteKeys<4>(curve,
                   [swap](auto v) { return toArray(swap ? swapYZ(vec4(v)) : flipYZ(vec4(v))); });
  }
}

// The size of the longest array that a converter may rewrite, blend shape frames and splines
// included. A kind without such arrays, such as a camera, gives 0.
std::uint64_t largestArray(Entity& entity) {
  std::uint64_t n = 0;
  const auto take = [&n](const auto& a) { n = std::max<std::uint64_t>(n, a.size()); };
  if (auto* mesh = dynamic_cast<Mesh*>(&entity)) {
    for (const auto* a : {&mesh->points, &mesh->normals, &mesh->velocities}) take(*a);
    take(mesh->tangents);
    forEachFrame(*mesh, [&](BlendShapeFrameData& f) {
      take(f.points);
      take(f.normals);
      take(f.tangents);
    });
  } else if (auto* points = dynamic_cast<Points*>(&entity)) {
    take(points->points);
    take(points->rotations);
    take(points->scales);
    take(points->velocities);
  } else if (auto* curve = dynamic_cast<Curve*>(&entity)) {
    forEachSplineArray(*curve, take);
  }
  return n;
}

}  // namespace

// --- EntityConverter ---------------------------------------------------------------------------

EntityConverter::~EntityConverter() = default;

void EntityConverter::convertAnimation(Animation& animation) {
  for (const auto& curve : animation.curves) {
    // Curves whose type has no key size are passed over, since their keys cannot be read as
    // floats. The call is virtual, so each converter brings its own treatment of the keys.
    if (curve && AnimationCurve::keySize(curve->dataType) != 0) convertAnimationCurve(*curve);
  }
}

void EntityConverter::convertClip(AnimationClip& clip) {
  for (const auto& animation : clip.animations) {
    if (animation) convertAnimation(*animation);
  }
}

void EntityConverter::convertEntity(Entity& entity) {
  // Checked before the first write, so an entity that is too large stays wholly unconverted
  // instead of ending up half done.
  if (largestArray(entity) > kMaxElements) {
    mu::debugPrint(
        "SceneSync warning: EntityConverter: %s holds more than 2147483647 elements; "
        "not converted\n",
        entity.path.c_str());
    return;
  }
  // The static casts need getType to agree with the object's real class.
  switch (entity.getType()) {
    case EntityType::Transform: convertTransform(static_cast<Transform&>(entity)); break;
    case EntityType::Camera: convertCamera(static_cast<Camera&>(entity)); break;
    case EntityType::Light: convertLight(static_cast<Light&>(entity)); break;
    case EntityType::Mesh: convertMesh(static_cast<Mesh&>(entity)); break;
    case EntityType::Points: convertPoints(static_cast<Points&>(entity)); break;
    case EntityType::Curve: convertCurve(static_cast<Curve&>(entity)); break;
    default: break;
  }
}

void EntityConverter::convertAnimationCurve(AnimationCurve&) {}

// --- ScaleConverter ----------------------------------------------------------------------------

void ScaleConverter::convertTransform(Transform& t) {
  // An unset position stays unset, because +inf times a positive factor is still +inf.
  t.position = {t.position.x * scaleFactor, t.position.y * scaleFactor, t.position.z * scaleFactor};
}

void ScaleConverter::convertCamera(Camera& c) {
  convertTransform(c);
  c.cameraScalar2 *= scaleFactor;
  c.cameraScalar3 *= scaleFactor;
  scaleTranslation(c.cameraMatrix1, scaleFactor);
  scaleTranslation(c.cameraMatrix2, scaleFactor);
}

void ScaleConverter::convertLight(Light& l) {
  convertTransform(l);
  l.lightScalar2 *= scaleFactor;
}

void ScaleConverter::convertMesh(Mesh& m) {
  convertTransform(m);
  scaleArray(m.points, scaleFactor);
  // Bind poses relate the points to the bones, so their translations must take the same factor as
  // the points or the skinning would no longer fit.
  for (const auto& bone : m.bones) {
    if (bone) scaleTranslation(bone->bind_pose, scaleFactor);
  }
  forEachFrame(m, [this](BlendShapeFrameData& f) { scaleArray(f.points, scaleFactor); });
}

void ScaleConverter::convertPoints(Points& p) {
  convertTransform(p);
  scaleArray(p.points, scaleFactor);
}

void ScaleConverter::convertCurve(Curve& c) {
  convertTransform(c);
  forEachSplineArray(c, [this](mu::AlignedArray<float3>& a) { scaleArray(a, scaleFactor); });
}

void ScaleConverter::convertAnimationCurve(AnimationCurve& c) {
  // Only curves flagged as lengths are scaled; angles, colours or scale ratios would be spoiled by
  // a change of unit.
  if (!hasFlag(c, AnimationCurve::kLengthValues)) return;
  const auto scaled = [this](auto v) {
    for (float& x : v) x *= scaleFactor;
    return v;
  };
  // A curve has one data type, so at most one of these lines applies. With factor 0.5 a Float3 key
  // (1, 2, 3) becomes (0.5, 1, 1.5).
  if (isType(c, Type::Float)) rewriteKeys<1>(c, scaled);
  if (isType(c, Type::Float2)) rewriteKeys<2>(c, scaled);
  if (isType(c, Type::Float3)) rewriteKeys<3>(c, scaled);
  if (isType(c, Type::Float4)) rewriteKeys<4>(c, scaled);
}

// --- FlipX_HandednessCorrector -----------------------------------------------------------------

void FlipX_HandednessCorrector::convertTransform(Transform& t) {
  t.position.x = -t.position.x;
  t.rotation = flipXRotation(t.rotation);
}

void FlipX_HandednessCorrector::convertCamera(Camera& c) {
  convertTransform(c);
  mirrorX(c.cameraMatrix1);
  mirrorX(c.cameraMatrix2);
}

void FlipX_HandednessCorrector::convertLight(Light& l) { convertTransform(l); }

void FlipX_HandednessCorrector::convertMesh(Mesh& m) {
  convertTransform(m);
  negateX(m.points);
  negateX(m.normals);
  negateX(m.tangents);
  negateX(m.velocities);
  for (const auto& bone : m.bones) {
    if (bone) mirrorX(bone->bind_pose);
  }
  forEachFrame(m, [](BlendShapeFrameData& f) {
    negateX(f.points);
    negateX(f.normals);
    negateX(f.tangents);
  });
}

void FlipX_HandednessCorrector::convertPoints(Points& p) {
  convertTransform(p);
  negateX(p.points);
  negateX(p.scales);
  negateX(p.velocities);  // directions, as a mesh's
  rewrite(p.rotations, flipXRotation);
}

void FlipX_HandednessCorrector::convertCurve(Curve& c) {
  convertTransform(c);
  forEachSplineArray(c, [](mu::AlignedArray<float3>& a) { negateX(a); });
}

void FlipX_HandednessCorrector::convertAnimationCurve(AnimationCurve& c) {
  // Values not tied to the axes have no X to mirror, and magnitudes have no direction to reverse,
  // so both stay.
  if (!hasFlag(c, AnimationCurve::kAxisValues) || hasFlag(c, AnimationCurve::kMagnitudeValues))
    return;
  const auto negatedX = [](auto v) {
    v[0] = -v[0];
    return v;
  };
  if (isType(c, Type::Float3)) rewriteKeys<3>(c, negatedX);
  if (isType(c, Type::Float4)) rewriteKeys<4>(c, negatedX);
  if (isType(c, Type::Quaternion))
    rewriteKeys<4>(c, [](auto v) { return toArray(flipXRotation(vec4(v))); });
}

// --- FlipYZ_ZUpCorrector -----------------------------------------------------------------------

void FlipYZ_ZUpCorrector::convertAnimation(Animation& animation) {
  // Replaces the base loop because a rotation curve can be converted correctly only when the kind
  // of entity it drives is known, and the animation holds that.
  for (const auto& curve : animation.curves) {
    if (curve && AnimationCurve::keySize(curve->dataType) != 0)
      convertCurveWithContext(*curve, animation);
  }
}

void FlipYZ_ZUpCorrector::convertCurveWithContext(AnimationCurve& c, const Animation& animation) {
  if (!hasFlag(c, AnimationCurve::kAxisValues)) return;
  remapVectorKeys(c);
  if (!isType(c, Type::Quaternion)) return;
  // These curves need the extra turn that convertTransform gives a camera's or light's rotation;
  // without it the object would jump when playback replaces its static rotation. The name must
  // match exactly.
  const bool turned = (animation.entityType == static_cast<std::int32_t>(EntityType::Camera) ||
                       animation.entityType == static_cast<std::int32_t>(EntityType::Light)) &&
                      c.name == "Transform.rotation";
  rewriteKeys<4>(c, [turned](auto v) {
    const float4 q = flipYZ(vec4(v));
    return toArray(turned ? mu::quatMultiply(q, kR) : q);
  });
}

void FlipYZ_ZUpCorrector::convertTransform(Transform& t) {
  t.position = flipYZ(t.position);
  t.rotation = flipYZ(t.rotation);
  t.scale = swapYZ(t.scale);
  // getType is virtual, so this sees the real kind even when called from convertCamera or
  // convertLight. Such an object has no points to carry the change of axes and its rotation must
  // take the turn instead: an unrotated one, (0, 0, 0, 1), becomes kR.
  const EntityType type = t.getType();
  if (type == EntityType::Camera || type == EntityType::Light)
    t.rotation = mu::quatMultiply(t.rotation, kR);
}

void FlipYZ_ZUpCorrector::convertCamera(Camera& c) {
  convertTransform(c);
  c.cameraMatrix1 = mu::flipYZMatrix(c.cameraMatrix1);
  c.cameraMatrix2 = mu::flipYZMatrix(c.cameraMatrix2);
}

void FlipYZ_ZUpCorrector::convertLight(Light& l) { convertTransform(l); }

void FlipYZ_ZUpCorrector::convertMesh(Mesh& m) {
  convertTransform(m);
  // flipYZ is overloaded, so `rewrite` could not deduce its function type from the bare name; the
  // lambda picks the float3 version.
  const auto f3 = [](const float3& v) { return flipYZ(v); };
  rewrite(m.points, f3);
  rewrite(m.normals, f3);
  rewrite(m.velocities, f3);
  rewrite(m.tangents, [](const float4& v) { return flipYZ(v); });
  for (const auto& bone : m.bones) {
    // The bind poses must move to the new axes together with the points they are used with.
    if (bone) bone->bind_pose = mu::flipYZMatrix(bone->bind_pose);
  }
  forEachFrame(m, [&f3](BlendShapeFrameData& f) {
    rewrite(f.points, f3);
    rewrite(f.normals, f3);
    rewrite(f.tangents, f3);
  });
}

void FlipYZ_ZUpCorrector::convertPoints(Points& p) {
  convertTransform(p);
  rewrite(p.points, [](const float3& v) { return flipYZ(v); });
  rewrite(p.rotations, [](const float4& v) { return flipYZ(v); });
  rewrite(p.scales, [](const float3& v) { return swapYZ(v); });
  rewrite(p.velocities, [](const float3& v) { return flipYZ(v); });
}

void FlipYZ_ZUpCorrector::convertCurve(Curve& c) {
  convertTransform(c);
  forEachSplineArray(c, [](mu::AlignedArray<float3>& a) {
    rewrite(a, [](const float3& v) { return flipYZ(v); });
  });
}

// Empty because convertAnimation here goes to convertCurveWithContext, which also gets the
// animation; calling this directly converts nothing.
void FlipYZ_ZUpCorrector::convertAnimationCurve(AnimationCurve&) {}

// --- RotateX_ZUpCorrector ----------------------------------------------------------------------

void RotateX_ZUpCorrector::convertAnimation(Animation& animation) {
  // Only animations accepted by isRootPath are turned, matching convertTransform. Children follow
  // through their parent, and turning them too would add the turn twice.
  if (isRootPath(animation.path)) EntityConverter::convertAnimation(animation);
}

void RotateX_ZUpCorrector::convertTransform(Transform& t) {
  if (!isRootPath(t.path)) return;
  t.position = flipYZ(t.position);
  t.rotation = rotateX(t.rotation);
  t.scale = swapYZ(t.scale);
}

// For every kind only the transform changes: points, matrices and bind poses stay in their local
// axes, and the turned root carries them along.
void RotateX_ZUpCorrector::convertCamera(Camera& c) { convertTransform(c); }
void RotateX_ZUpCorrector::convertLight(Light& l) { convertTransform(l); }
void RotateX_ZUpCorrector::convertMesh(Mesh& m) { convertTransform(m); }
void RotateX_ZUpCorrector::convertPoints(Points& p) { convertTransform(p); }
void RotateX_ZUpCorrector::convertCurve(Curve& c) { convertTransform(c); }

void RotateX_ZUpCorrector::convertAnimationCurve(AnimationCurve& c) {
  if (!hasFlag(c, AnimationCurve::kAxisValues)) return;
  remapVectorKeys(c);
  // Rotation keys get the same function as the static rotation, so an animated root and a still
  // one face the same way.
  if (isType(c, Type::Quaternion))
    rewriteKeys<4>(c, [](auto v) { return toArray(rotateX(vec4(v))); });
}

// --- Factories ---------------------------------------------------------------------------------

EntityConverterPtr makeScaleConverter(float factor) {
  return std::make_shared<ScaleConverter>(factor);
}
EntityConverterPtr makeFlipXCorrector() { return std::make_shared<FlipX_HandednessCorrector>(); }
EntityConverterPtr makeFlipYZCorrector() { return std::make_shared<FlipYZ_ZUpCorrector>(); }
EntityConverterPtr makeRotateXCorrector() { return std::make_shared<RotateX_ZUpCorrector>(); }

// The inverse list keeps the forward order. That works because the steps commute: the scale is
// uniform, the mirror touches only X, and the Z-up turn leaves X alone.
ConverterList makeConverters(const ImportSettings& import, const SceneSettings& settings,
                             bool inverse, const ConverterList& previous) {
  const float f = settings.scaleFactor;
  // Can overflow to infinity for an extremely small factor even though the factor itself is
  // finite, so it is checked as well.
  const float reciprocal = 1.0f / f;
  // Both directions refuse the same factors, so a list and its inverse come and go together.
  if (!(std::isfinite(f) && f > 0 && std::isfinite(reciprocal))) {
    mu::debugPrint(
        "SceneSync warning: makeConverters(): scale factor %g is not usable; the "
        "previous converters stay\n",
        static_cast<double>(f));
    return previous;
  }
  ConverterList list;
  // With scaleFactor 100 the forward step multiplies by 0.01 and the inverse by 100, so a length
  // of 250 becomes 2.5 and then 250 again. A factor of 1 needs no step.
  if (f != 1.0f) list.push_back(makeScaleConverter(inverse ? f : reciprocal));
  const std::int32_t system = settings.coordinateSystem;
  // System 1 gets the mirror, 2 the Z-up step, 3 both, and other values neither. The mirror is its
  // own inverse, so one is enough in both directions.
  if (system == 1 || system == 3) list.push_back(makeFlipXCorrector());
  if (system == 2 || system == 3) {
    if (import.zUpCorrection == 0) {
      for (int i = 0; i < (inverse ? 3 : 1); ++i) list.push_back(makeFlipYZCorrector());
    } else if (import.zUpCorrection == 1) {
      // Seven, not three, because rotateX also changes a quaternion's sign: four calls take (0, 0,
      // 0, 1) to (0, 0, 0, -1), and only eight restore it. For positions seven turns equal three.
      for (int i = 0; i < (inverse ? 7 : 1); ++i) list.push_back(makeRotateXCorrector());
    }
  }
  return list;
}

}  // namespace ms
