/*
 * Sends, compares, blends and copies a point set held in parallel arrays. For a delta,
 * `stripUnchanged` empties the arrays that match a base, `setupDataFlags` then derives the
 * presence bits from what is left, and `serialize` writes only the flagged arrays. The receiver
 * reverses this with `deserialize` and `fillUnchanged`, which borrows the empty arrays from its
 * own base. Borrowed arrays depend on their source until `detachArrays` runs. Each step handles
 * the transform part before the points.
 */
#include "entities/points.h"

#include "entities/entity_io.h"
#include "entities/rotation.h"
#include "memory/object_pool.h"
#include "simd/vector_ops.h"
#include "wire/serialization.h"

#include <algorithm>
#include <cmath>

namespace ms {
namespace {

using detail::withBit;

template <class T>
bool nearEqual(const mu::AlignedArray<T>& a, const mu::AlignedArray<T>& b) {
  return detail::nearEqual(a, b, Transform::kEpsilon);
}

// The five float arrays of two point sets near-equal, in the order the flags name them.
bool floatArraysNearEqual(const Points& a, const Points& b) {
  return nearEqual(a.points, b.points) && nearEqual(a.rotations, b.rotations) &&
         nearEqual(a.scales, b.scales) && nearEqual(a.colors, b.colors) &&
         nearEqual(a.velocities, b.velocities);
}

// Empties `array` when it near-equals `base`'s; tells whether it did.
template <class T>
bool stripIfNear(mu::AlignedArray<T>& array, const mu::AlignedArray<T>& base) {
  // One differing element keeps the whole array; there is no per-element delta.
  if (!nearEqual(array, base)) return false;
  detail::emptyArray(array);
  return true;
}

// An empty array stands for "same as the base" and is borrowed from it. `always` covers the fully
// unchanged case, where no array was sent and anything still held here must be replaced.
template <class T>
void borrowIfEmpty(mu::AlignedArray<T>& array, const mu::AlignedArray<T>& base, bool always) {
  if (always || array.empty()) array.share(base);
}

// The kernel reads b at a's count and takes that count as 32 bits, so the caller must first check
// that the sizes match and fit.
template <class T, class Kernel>
void lerpArray(mu::AlignedArray<T>& out, const mu::AlignedArray<T>& a,
               const mu::AlignedArray<T>& b, float t, Kernel kernel) {
  out.resize(a.size());
  kernel(out.data(), a.cdata(), b.cdata(), static_cast<std::uint32_t>(a.size()), t);
}

}  // namespace

Points::~Points() = default;

std::shared_ptr<Points> Points::create() { return acquire<Points>(); }

EntityType Points::getType() const { return EntityType::Points; }
bool Points::isGeometry() const { return true; }

void Points::serialize(std::ostream& out) const {
  Transform::serialize(out);
  write(out, pointsFlags);
  if (pointsFlags & kUnchanged) return;
  // Arrays follow in bit order. Flags 0x84 with two points and two ids take 4 + (4 + 24) + (4 + 8)
  // = 44 bytes. A set bit with an empty array still writes its zero count.
  if (pointsFlags & kHasPoints) writeArray(out, points);
  if (pointsFlags & kHasRotations) writeArray(out, rotations);
  if (pointsFlags & kHasScales) writeArray(out, scales);
  if (pointsFlags & kHasColors) writeArray(out, colors);
  if (pointsFlags & kHasVelocities) writeArray(out, velocities);
  if (pointsFlags & kHasIds) writeArray(out, ids);
  if (pointsFlags & kHasBounds) write(out, bounds);
}

void Points::deserialize(std::istream& in) {
  Transform::deserialize(in);
  read(in, pointsFlags);
  if (pointsFlags & kUnchanged) return;
  // Arrays whose bit is clear are not emptied, so a reused object must be cleared first; otherwise
  // `fillUnchanged` would take its old contents for received data.
  if (pointsFlags & kHasPoints) readArray(in, points);
  if (pointsFlags & kHasRotations) readArray(in, rotations);
  if (pointsFlags & kHasScales) readArray(in, scales);
  if (pointsFlags & kHasColors) readArray(in, colors);
  if (pointsFlags & kHasVelocities) readArray(in, velocities);
  if (pointsFlags & kHasIds) readArray(in, ids);
  if (pointsFlags & kHasBounds) read(in, bounds);
}

// Run this before the stream buffer or the base that the arrays borrow from goes away or changes.
void Points::detachArrays() {
  Transform::detachArrays();
  points.makeOwned();
  rotations.makeOwned();
  scales.makeOwned();
  colors.makeOwned();
  velocities.makeOwned();
  ids.makeOwned();
}

void Points::setupDataFlags() {
  Transform::setupDataFlags();
  // Run after `stripUnchanged`, so that emptied arrays lose their bits. If only the points moved,
  // their count is the same and the bounds are zero, the result is 0x06: kTopologyUnchanged, which
  // is left as strip set it, plus kHasPoints.
  pointsFlags = withBit(pointsFlags, kHasPoints, !points.empty());
  pointsFlags = withBit(pointsFlags, kHasRotations, !rotations.empty());
  pointsFlags = withBit(pointsFlags, kHasScales, !scales.empty());
  pointsFlags = withBit(pointsFlags, kHasColors, !colors.empty());
  pointsFlags = withBit(pointsFlags, kHasVelocities, !velocities.empty());
  pointsFlags = withBit(pointsFlags, kHasIds, !ids.empty());
  // Zero bounds are the cleared state, so leaving them out gives a cleared receiver the same
  // value.
  auto nonZero = [](const mu::float3& v) { return v.x != 0 || v.y != 0 || v.z != 0; };
  pointsFlags = withBit(pointsFlags, kHasBounds, nonZero(bounds.center) || nonZero(bounds.size));
}

bool Points::isUnchanged() const {
  return Transform::isUnchanged() && (pointsFlags & kUnchanged) != 0;
}
bool Points::isTopologyUnchanged() const { return (pointsFlags & kTopologyUnchanged) != 0; }

bool Points::stripUnchanged(const Entity& entity) {
  if (!Transform::stripUnchanged(entity)) return false;
  const auto& base = static_cast<const Points&>(entity);
  // The ids must be compared before they are emptied; the result is needed for both flags below.
  const bool sameIds = detail::sameInts(ids, base.ids);
  if (sameIds) detail::emptyArray(ids);
  // Must come before the points are stripped: once emptied, their size would be 0 and no longer
  // match the base's count.
  pointsFlags = withBit(pointsFlags, kTopologyUnchanged,
                        sameIds && points.size() == base.points.size());
  // Every array is compared (and emptied when equal), so no short-circuit here.
  bool allNear = stripIfNear(points, base.points);
  allNear = stripIfNear(rotations, base.rotations) && allNear;
  allNear = stripIfNear(scales, base.scales) && allNear;
  allNear = stripIfNear(colors, base.colors) && allNear;
  allNear = stripIfNear(velocities, base.velocities) && allNear;
  // The ids count too: identical float arrays with different ids must still be sent.
  pointsFlags = withBit(pointsFlags, kUnchanged, sameIds && allNear);
  return true;
}

bool Points::fillUnchanged(const Entity& entity) {
  if (!Transform::fillUnchanged(entity)) return false;
  const auto& base = static_cast<const Points&>(entity);
  // With kUnchanged set, nothing followed the flag word, so all six arrays come from the base.
  // Otherwise only the empty ones do, and received arrays stay.
  const bool all = (pointsFlags & kUnchanged) != 0;
  borrowIfEmpty(points, base.points, all);
  borrowIfEmpty(rotations, base.rotations, all);
  borrowIfEmpty(scales, base.scales, all);
  borrowIfEmpty(colors, base.colors, all);
  borrowIfEmpty(velocities, base.velocities, all);
  borrowIfEmpty(ids, base.ids, all);
  return true;
}

bool Points::diff(const Entity& ea, const Entity& eb) {
  if (!Transform::diff(ea, eb)) return false;
  const auto& a = static_cast<const Points&>(ea);
  const auto& b = static_cast<const Points&>(eb);
  // Only this object's flags record the outcome. Unlike `stripUnchanged`, this empties no array,
  // so a and b stay whole and this object's arrays are untouched.
  const bool sameIds = detail::sameInts(a.ids, b.ids);
  pointsFlags = withBit(pointsFlags, kTopologyUnchanged,
                        sameIds && a.points.size() == b.points.size());
  pointsFlags = withBit(pointsFlags, kUnchanged, sameIds && floatArraysNearEqual(a, b));
  return true;
}

bool Points::lerp(const Entity& ea, const Entity& eb, float t) {
  if (!Transform::lerp(ea, eb, t)) return false;
  const auto& a = static_cast<const Points&>(ea);
  const auto& b = static_cast<const Points&>(eb);
  // The transform part has already been blended at this point, so a false result leaves that
  // change in place while the point arrays stay as they were. Matching ids ensure that index i
  // means the same point in both sets.
  if (a.points.size() != b.points.size() || !detail::sameInts(a.ids, b.ids)) return false;
  // The kernels read b at a's counts: refuse counts they cannot back.
  if (a.scales.size() != b.scales.size() || a.colors.size() != b.colors.size() ||
      a.velocities.size() != b.velocities.size() ||
      std::max({a.points.size(), a.scales.size(), a.colors.size(), a.velocities.size()}) >
          UINT32_MAX) {
    return false;
  }
  lerpArray(points, a.points, b.points, t, mu::lerpFloat3);
  lerpArray(scales, a.scales, b.scales, t, mu::lerpFloat3);
  lerpArray(colors, a.colors, b.colors, t, mu::lerpFloat4);
  lerpArray(velocities, a.velocities, b.velocities, t, mu::lerpFloat3);
  // Rotations need `slerp` for each element, since a plain blend would neither keep unit length
  // nor pick the shorter arc.
  rotations.resize(a.rotations.size());
  if (b.rotations.size() == a.rotations.size()) {
    mu::float4* out = rotations.data();
    for (std::uint64_t i = 0; i < a.rotations.size(); ++i) {
      out[i] = mu::slerp(a.rotations[i], b.rotations[i], t);
    }
  }
  // Bounds are recomputed, not blended. Points at x = 0 and 2 that swap places both sit at 1 when
  // t = 0.5, giving size 0, while blending the two bounds would give 2.
  updateBounds();
  return true;
}

void Points::updateBounds() {
  // Zeros stay in place when the kernel is not called. For x from -1 to 3 the centre is (-1 + 3) /
  // 2 = 1 and the size is 4.
  mu::float3 low{0, 0, 0}, high{0, 0, 0};
  if (!points.empty() && points.size() <= UINT32_MAX) {
    mu::minMaxFloat3(points.cdata(), static_cast<std::uint32_t>(points.size()), low, high);
  }
  bounds.center = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
  bounds.size = {std::fabs(high.x - low.x), std::fabs(high.y - low.y), std::fabs(high.z - low.z)};
}

void Points::clear() {
  Transform::clear();
  // No presence bit is set by default, so a cleared set that is then filled sends no arrays until
  // `setupDataFlags` runs.
  pointsFlags = 0;
  detail::emptyArray(points);
  detail::emptyArray(rotations);
  detail::emptyArray(scales);
  detail::emptyArray(colors);
  detail::emptyArray(velocities);
  detail::emptyArray(ids);
  bounds = {};
}

// Only what the writer sends counts, so the receiver's sum over what it read is the same.
std::uint64_t Points::sampleChecksum() const {
  // With kUnchanged set the writer stops after the flag word, whatever the presence bits say.
  if (pointsFlags & kUnchanged) return 0;
  auto term = [this](std::uint32_t bit, std::uint64_t value) {
    return (pointsFlags & bit) ? value : 0;
  };
  // `last8` runs for every array before `term` looks at the bit, so it has to accept empty arrays.
  return term(kHasPoints, detail::last8(points)) + term(kHasRotations, detail::last8(rotations)) +
         term(kHasScales, detail::last8(scales)) + term(kHasColors, detail::last8(colors)) +
         term(kHasVelocities, detail::last8(velocities)) + term(kHasIds, detail::last8(ids));
}

// Hashes what the arrays hold now, whatever the flags say. Stripping therefore changes the result,
// and a receiver gets the sender's full value only after `fillUnchanged`. Bounds are left out.
std::uint64_t Points::geometryChecksum() const {
  return detail::hashOf(points) + detail::hashOf(rotations) + detail::hashOf(scales) +
         detail::hashOf(colors) + detail::hashOf(velocities) + detail::hashOf(ids);
}

// Counts the points held now, so it drops to 0 once `stripUnchanged` has emptied them.
std::uint64_t Points::vertexCount() const { return points.size(); }

EntityPtr Points::clone(bool detach) const {
  auto copy = Points::create();
  copy->copyTransformFields(*this);
  copy->pointsFlags = pointsFlags;
  copy->bounds = bounds;
  // Shared arrays spare the copying but tie the clone to this object's storage. Detaching has to
  // wait until all are shared, or it would act on empty arrays.
  copy->points.share(points);
  copy->rotations.share(rotations);
  copy->scales.share(scales);
  copy->colors.share(colors);
  copy->velocities.share(velocities);
  copy->ids.share(ids);
  if (detach) copy->detachArrays();
  return copy;
}

}  // namespace ms
