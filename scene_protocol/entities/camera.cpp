/*
 * Carries a camera's own values on top of the transform operations, with one flag word saying
 * which of them travel. `setupDataFlags` derives most presence bits from the values and must run
 * before `serialize`, which trusts the bits as they stand. Change tracking treats the camera part
 * as a whole: a single unchanged bit, set by `stripUnchanged` or `diff`, suppresses all of it, and
 * `fillUnchanged` later copies it back from the base entity. The overrides that take other
 * entities call the transform version first and cast only after it has returned true.
 */
#include "entities/camera.h"

#include "entities/entity_io.h"
#include "entities/rotation.h"
#include "memory/object_pool.h"
#include "wire/serialization.h"

namespace ms {
namespace {

using detail::withBit;

// Tests raw bytes, not float values, so a matrix holding a single -0.0 counts as set because its
// sign bit is on.
bool anyByteSet(const mu::float4x4& m) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(m.data());
  for (std::size_t i = 0; i < sizeof m; ++i) {
    if (bytes[i] != 0) return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<Camera> Camera::create() { return acquire<Camera>(); }

EntityType Camera::getType() const { return EntityType::Camera; }

void Camera::serialize(std::ostream& out) const {
  Transform::serialize(out);
  write(out, cameraFlags);
  if (cameraFlags & kUnchanged) return;
  if (cameraFlags & kHasMode) {
    const std::uint8_t padded[4] = {cameraMode, 0, 0, 0};
    mu::writeExact(out, padded, sizeof padded);
  }
  const float scalars[4] = {cameraScalar1, cameraScalar2, cameraScalar3, cameraScalar4};
  for (int i = 0; i < 4; ++i) {
    // The shift walks bits 2 to 5: i = 2 tests 1 << 4, the bit of cameraScalar3. `deserialize`
    // must use the same order, since nothing on the wire labels the values.
    if (cameraFlags & (kHasScalar1 << i)) write(out, scalars[i]);
  }
  if (cameraFlags & kHasPair1) write(out, cameraPair1);
  if (cameraFlags & kHasPair2) write(out, cameraPair2);
  if (cameraFlags & kHasMatrix1) write(out, cameraMatrix1);
  if (cameraFlags & kHasMatrix2) write(out, cameraMatrix2);
  if (cameraFlags & kHasMask) write(out, cameraMask);
}

void Camera::deserialize(std::istream& in) {
  Transform::deserialize(in);
  read(in, cameraFlags);
  // A field whose bit is clear keeps what the object already held, so defaults appear only when
  // reading into a fresh or cleared camera.
  if (cameraFlags & kUnchanged) return;
  if (cameraFlags & kHasMode) {
    std::uint8_t padded[4];
    mu::readExact(in, padded, sizeof padded);  // the 3 bytes after the mode are ignored
    cameraMode = padded[0];
  }
  float* scalars[4] = {&cameraScalar1, &cameraScalar2, &cameraScalar3, &cameraScalar4};
  for (int i = 0; i < 4; ++i) {
    if (cameraFlags & (kHasScalar1 << i)) read(in, *scalars[i]);
  }
  if (cameraFlags & kHasPair1) read(in, cameraPair1);
  if (cameraFlags & kHasPair2) read(in, cameraPair2);
  if (cameraFlags & kHasMatrix1) read(in, cameraMatrix1);
  if (cameraFlags & kHasMatrix2) read(in, cameraMatrix2);
  if (cameraFlags & kHasMask) read(in, cameraMask);
}

void Camera::setupDataFlags() {
  Transform::setupDataFlags();
  const float scalars[4] = {cameraScalar1, cameraScalar2, cameraScalar3, cameraScalar4};
  for (int i = 0; i < 4; ++i) {
    // NaN fails every ordered comparison, so it needs its own test to be sent. With the default
    // flags 2 and scalars 35, 0, -1 and NaN, bits 2 and 5 are set and the flags become 0x26.
    cameraFlags = withBit(cameraFlags, kHasScalar1 << i, scalars[i] > 0 || std::isnan(scalars[i]));
  }
  cameraFlags = withBit(cameraFlags, kHasPair1, cameraPair1.x != 0 || cameraPair1.y != 0);
  cameraFlags = withBit(cameraFlags, kHasPair2, cameraPair2.x != 0 || cameraPair2.y != 0);
  cameraFlags = withBit(cameraFlags, kHasMatrix1, anyByteSet(cameraMatrix1));
  cameraFlags = withBit(cameraFlags, kHasMatrix2, anyByteSet(cameraMatrix2));
}

bool Camera::isUnchanged() const {
  return Transform::isUnchanged() && (cameraFlags & kUnchanged) != 0;
}

bool Camera::equals(const Camera& a, const Camera& b) {
  constexpr float e = kEpsilon;
  const float sa[4] = {a.cameraScalar1, a.cameraScalar2, a.cameraScalar3, a.cameraScalar4};
  const float sb[4] = {b.cameraScalar1, b.cameraScalar2, b.cameraScalar3, b.cameraScalar4};
  // The pairs are read as two consecutive floats starting at x. A NaN scalar or pair component is
  // unequal even to itself, so such a camera counts as changed.
  return a.cameraMode == b.cameraMode && a.cameraMask == b.cameraMask &&
         detail::nearAll(sa, sb, 4, e) &&
         detail::nearAll(&a.cameraPair1.x, &b.cameraPair1.x, 2, e) &&
         detail::nearAll(&a.cameraPair2.x, &b.cameraPair2.x, 2, e) &&
         mu::nearEqualMatrix(a.cameraMatrix1, b.cameraMatrix1, e) &&
         mu::nearEqualMatrix(a.cameraMatrix2, b.cameraMatrix2, e);
}

bool Camera::stripUnchanged(const Entity& base) {
  if (!Transform::stripUnchanged(base)) return false;
  // Only the bit changes; the values stay in place, and one differing field is enough to keep the
  // whole camera part.
  cameraFlags = withBit(cameraFlags, kUnchanged, equals(*this, static_cast<const Camera&>(base)));
  return true;
}

bool Camera::fillUnchanged(const Entity& base) {
  if (!Transform::fillUnchanged(base)) return false;
  // The presence bits and the unchanged bit stay as they are, because `copyCameraValues` leaves
  // `cameraFlags` alone.
  if (cameraFlags & kUnchanged) copyCameraValues(static_cast<const Camera&>(base));
  return true;
}

bool Camera::diff(const Entity& a, const Entity& b) {
  if (!Transform::diff(a, b)) return false;
  // Compares the two arguments with each other; this camera's own values are neither read nor
  // altered, and only its bit records the result.
  const bool same = equals(static_cast<const Camera&>(a), static_cast<const Camera&>(b));
  cameraFlags = withBit(cameraFlags, kUnchanged, same);
  return true;
}

bool Camera::lerp(const Entity& ea, const Entity& eb, float t) {
  if (!Transform::lerp(ea, eb, t)) return false;
  const auto& a = static_cast<const Camera&>(ea);
  const auto& b = static_cast<const Camera&>(eb);
  // Linear blend: 10 and 20 at t = 0.25 give 7.5 + 5 = 12.5. Mode, matrices and mask are not
  // blended and keep what this camera held.
  auto mix = [t](float x, float y) { return x * (1 - t) + y * t; };
  cameraScalar1 = mix(a.cameraScalar1, b.cameraScalar1);
  cameraScalar2 = mix(a.cameraScalar2, b.cameraScalar2);
  cameraScalar3 = mix(a.cameraScalar3, b.cameraScalar3);
  cameraScalar4 = mix(a.cameraScalar4, b.cameraScalar4);
  cameraPair1 = {mix(a.cameraPair1.x, b.cameraPair1.x), mix(a.cameraPair1.y, b.cameraPair1.y)};
  cameraPair2 = {mix(a.cameraPair2.x, b.cameraPair2.x), mix(a.cameraPair2.y, b.cameraPair2.y)};
  return true;
}

void Camera::clear() {
  Transform::clear();
  cameraFlags = kDefaultCameraFlags;
  cameraMode = 0;
  cameraScalar1 = cameraScalar2 = cameraScalar3 = cameraScalar4 = 0;
  cameraPair1 = {0, 0};
  cameraPair2 = {0, 0};
  cameraMatrix1 = {};
  cameraMatrix2 = {};
  cameraMask = -1;
}

std::uint64_t Camera::transformChecksum() const {
  // Scalars enter by bit pattern, so 0.0 and -0.0 give different sums. The mask goes through
  // uint32 first: -1 then adds 4294967295 instead of being sign-extended to 64 bits.
  return Transform::transformChecksum() + detail::bitsOf(cameraScalar1) +
         detail::bitsOf(cameraScalar2) + detail::bitsOf(cameraScalar3) +
         detail::bitsOf(cameraScalar4) + cameraMode + detail::hashOf(cameraPair1) +
         detail::hashOf(cameraPair2) + detail::hashOf(cameraMatrix1) +
         detail::hashOf(cameraMatrix2) + static_cast<std::uint32_t>(cameraMask);
}

// Omits `cameraFlags` on purpose of its callers: `clone` copies the flags separately, while
// `fillUnchanged` keeps its own. A new camera value has to be added here to reach both.
void Camera::copyCameraValues(const Camera& source) {
  cameraMode = source.cameraMode;
  cameraScalar1 = source.cameraScalar1;
  cameraScalar2 = source.cameraScalar2;
  cameraScalar3 = source.cameraScalar3;
  cameraScalar4 = source.cameraScalar4;
  cameraPair1 = source.cameraPair1;
  cameraPair2 = source.cameraPair2;
  cameraMatrix1 = source.cameraMatrix1;
  cameraMatrix2 = source.cameraMatrix2;
  cameraMask = source.cameraMask;
}

EntityPtr Camera::clone(bool) const {
  auto copy = Camera::create();
  copy->copyTransformFields(*this);
  copy->cameraFlags = cameraFlags;
  copy->copyCameraValues(*this);
  return copy;
}

}  // namespace ms
