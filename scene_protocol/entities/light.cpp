/*
 * Extends the transform's wire form, change tracking, interpolation, checksum and copying with a
 * light part. The stream and comparison overrides run the Transform version first, and where that
 * returns false they stop before touching the light part. `setupDataFlags` derives presence bits
 * from the values, `stripUnchanged` or `diff` decides kUnchanged, and `serialize` then obeys
 * `lightFlags` as it stands. On the receiving side `deserialize` stores the flags, and
 * `fillUnchanged` uses kUnchanged to take the values from a base light.
 */
#include "entities/light.h"

#include "entities/entity_io.h"
#include "memory/object_pool.h"
#include "wire/serialization.h"

namespace ms {

using detail::withBit;

std::shared_ptr<Light> Light::create() { return acquire<Light>(); }

EntityType Light::getType() const { return EntityType::Light; }

void Light::serialize(std::ostream& out) const {
  Transform::serialize(out);
  write(out, lightFlags);
  if (lightFlags & kUnchanged) return;
  // Fields go out in bit order with no tags. Flags 0x82 with code 2 and mask 1 give 82 00 00 00,
  // 02 00 00 00, 01 00 00 00.
  if (lightFlags & kHasCode1) write(out, lightCode1);
  if (lightFlags & kHasCode2) write(out, lightCode2);
  if (lightFlags & kHasFloat4) write(out, lightFloat4);
  if (lightFlags & kHasScalar1) write(out, lightScalar1);
  if (lightFlags & kHasScalar2) write(out, lightScalar2);
  if (lightFlags & kHasScalar3) write(out, lightScalar3);
  if (lightFlags & kHasMask) write(out, lightMask);
}

void Light::deserialize(std::istream& in) {
  Transform::deserialize(in);
  read(in, lightFlags);
  if (lightFlags & kUnchanged) return;
  // A field whose bit is clear keeps what the object already held, so start from a cleared light
  // if absent fields must read as unset.
  if (lightFlags & kHasCode1) read(in, lightCode1);
  if (lightFlags & kHasCode2) read(in, lightCode2);
  if (lightFlags & kHasFloat4) read(in, lightFloat4);
  if (lightFlags & kHasScalar1) read(in, lightScalar1);
  if (lightFlags & kHasScalar2) read(in, lightScalar2);
  if (lightFlags & kHasScalar3) read(in, lightScalar3);
  if (lightFlags & kHasMask) read(in, lightMask);
}

void Light::setupDataFlags() {
  Transform::setupDataFlags();
  // -1 is the unset code, so 0 counts as set. With `lightCode1` = 2 and the rest unset, the
  // default 0x3E becomes 0x02. kUnchanged is not touched, so the outcome of an earlier strip or
  // diff survives.
  lightFlags = withBit(lightFlags, kHasCode1, lightCode1 != -1);
  lightFlags = withBit(lightFlags, kHasCode2, lightCode2 != -1);
  lightFlags = withBit(lightFlags, kHasFloat4, detail::anySet(&lightFloat4.x, 4));
  lightFlags = withBit(lightFlags, kHasScalar1, detail::anySet(&lightScalar1, 1));
  lightFlags = withBit(lightFlags, kHasScalar2, detail::anySet(&lightScalar2, 1));
  lightFlags = withBit(lightFlags, kHasScalar3, detail::anySet(&lightScalar3, 1));
}

bool Light::isUnchanged() const {
  return Transform::isUnchanged() && (lightFlags & kUnchanged) != 0;
}

bool Light::equals(const Light& a, const Light& b) {
  constexpr float e = kEpsilon;
  return a.lightCode1 == b.lightCode1 && a.lightCode2 == b.lightCode2 &&
         a.lightMask == b.lightMask && detail::nearAll(&a.lightFloat4.x, &b.lightFloat4.x, 4, e) &&
         detail::nearlyEqual(a.lightScalar1, b.lightScalar1, e) &&
         detail::nearlyEqual(a.lightScalar2, b.lightScalar2, e) &&
         detail::nearlyEqual(a.lightScalar3, b.lightScalar3, e);
}

bool Light::stripUnchanged(const Entity& base) {
  if (!Transform::stripUnchanged(base)) return false;
  // All or nothing: one differing scalar keeps kUnchanged clear for the whole light part. The
  // values stay in place either way. The cast needs `base` to be a Light.
  lightFlags = withBit(lightFlags, kUnchanged, equals(*this, static_cast<const Light&>(base)));
  return true;
}

bool Light::fillUnchanged(const Entity& base) {
  if (!Transform::fillUnchanged(base)) return false;
  // kUnchanged stays set after the copy, so serializing this light again still sends only the flag
  // word for its light part.
  if (lightFlags & kUnchanged) copyLightValues(static_cast<const Light&>(base));
  return true;
}

bool Light::diff(const Entity& a, const Entity& b) {
  if (!Transform::diff(a, b)) return false;
  // Compares a with b, not with this object, whose light values stay as they were; only the flag
  // records the result.
  const bool same = equals(static_cast<const Light&>(a), static_cast<const Light&>(b));
  lightFlags = withBit(lightFlags, kUnchanged, same);
  return true;
}

bool Light::lerp(const Entity& ea, const Entity& eb, float t) {
  if (!Transform::lerp(ea, eb, t)) return false;
  const auto& a = static_cast<const Light&>(ea);
  const auto& b = static_cast<const Light&>(eb);
  // 2 and 6 at t = 0.25 give 2 * 0.75 + 6 * 0.25 = 3. Codes and mask are not blended and keep this
  // object's values.
  auto mix = [t](float x, float y) { return x * (1 - t) + y * t; };
  lightFloat4 = {mix(a.lightFloat4.x, b.lightFloat4.x), mix(a.lightFloat4.y, b.lightFloat4.y),
                 mix(a.lightFloat4.z, b.lightFloat4.z), mix(a.lightFloat4.w, b.lightFloat4.w)};
  lightScalar1 = mix(a.lightScalar1, b.lightScalar1);
  lightScalar2 = mix(a.lightScalar2, b.lightScalar2);
  lightScalar3 = mix(a.lightScalar3, b.lightScalar3);
  return true;
}

void Light::clear() {
  Transform::clear();
  lightFlags = kDefaultLightFlags;
  lightCode1 = -1;
  lightCode2 = -1;
  lightFloat4 = {kUnset, kUnset, kUnset, kUnset};
  lightScalar1 = lightScalar2 = lightScalar3 = kUnset;
  lightMask = -1;
}

// The mask is widened as unsigned, so -1 adds 4294967295, unlike the codes. `lightFlags` is left
// out, so presence bits do not alter the sum.
std::uint64_t Light::transformChecksum() const {
  // The codes are widened as signed values (-1 adds 2^64 - 1, wrapping).
  return Transform::transformChecksum() + static_cast<std::uint64_t>(std::int64_t{lightCode1}) +
         static_cast<std::uint64_t>(std::int64_t{lightCode2}) + detail::hashOf(lightFloat4) +
         detail::bitsOf(lightScalar1) + detail::bitsOf(lightScalar2) +
         detail::bitsOf(lightScalar3) + static_cast<std::uint32_t>(lightMask);
}

// Leaves `lightFlags` alone: `fillUnchanged` must keep the received word, and `clone` copies it
// separately.
void Light::copyLightValues(const Light& source) {
  lightCode1 = source.lightCode1;
  lightCode2 = source.lightCode2;
  lightFloat4 = source.lightFloat4;
  lightScalar1 = source.lightScalar1;
  lightScalar2 = source.lightScalar2;
  lightScalar3 = source.lightScalar3;
  lightMask = source.lightMask;
}

// The detach argument makes no difference: `copyTransformFields` already gives the properties
// their own storage, and the light part holds plain values.
EntityPtr Light::clone(bool) const {
  auto copy = Light::create();
  copy->copyTransformFields(*this);
  copy->lightFlags = lightFlags;
  copy->copyLightValues(*this);
  return copy;
}

}  // namespace ms
