/*
 * Implements the transform part that Light and Points build on: its wire section, change tracking,
 * interpolation, checksum, copying and matrix decomposition. `dataFlags` steers the stream:
 * `setupDataFlags` derives presence bits from the values, and `stripUnchanged` or `diff` decides
 * kUnchanged, which reduces the section to its flag word. The reader stores the same word, and
 * `fillUnchanged` then takes the values from a base. Each step asks Entity first and gives up when
 * Entity returns false.
 */
#include "entities/transform.h"

#include "entities/entity_io.h"
#include "entities/rotation.h"
#include "memory/object_pool.h"
#include "wire/serialization.h"

namespace ms {

Transform::~Transform() = default;

std::shared_ptr<Transform> Transform::create() { return acquire<Transform>(); }

mu::float4x4 Transform::identityMatrix() {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

EntityType Transform::getType() const { return EntityType::Transform; }

// --- Wire -----------------------------------------------------------------------------------

void Transform::writeTransformSection(std::ostream& out) const {
  // The flag word goes first because the reader has nothing else to tell which fields follow.
  // Field order here must match `readTransformSection` exactly.
  write(out, dataFlags);
  if (dataFlags & kUnchanged) return;
  if (dataFlags & kHasPosition) write(out, position);
  if (dataFlags & kHasRotation) write(out, rotation);
  if (dataFlags & kHasScale) write(out, scale);
  if (dataFlags & kHasVisibility) write(out, visibility);
  if (dataFlags & kHasAuxValue1) write(out, auxValue1);
  if (dataFlags & kHasAuxValue2) write(out, auxValue2);
  if (dataFlags & kHasReferencePath) writeString(out, referencePath);
  if (dataFlags & kHasProperties) {
    write(out, mu::wireCount(properties.size()));
    for (const auto& property : properties) property.serialize(out);
  }
}

void Transform::readTransformSection(std::istream& in) {
  read(in, dataFlags);
  if (dataFlags & kUnchanged) return;
  // Fields whose bit is clear keep their earlier values, so reading into a used object without
  // `clear` would mix old and new. If a read throws, the fields before it have already been
  // replaced.
  if (dataFlags & kHasPosition) read(in, position);
  if (dataFlags & kHasRotation) read(in, rotation);
  if (dataFlags & kHasScale) read(in, scale);
  if (dataFlags & kHasVisibility) read(in, visibility);
  if (dataFlags & kHasAuxValue1) read(in, auxValue1);
  if (dataFlags & kHasAuxValue2) read(in, auxValue2);
  if (dataFlags & kHasReferencePath) readString(in, referencePath);
  if (dataFlags & kHasProperties) {
    detail::readRecords(in, properties, MaterialProperty::kMinWireBytes,
                        [](std::istream& s, MaterialProperty& p) { p.deserialize(s); });
  }
}

void Transform::serialize(std::ostream& out) const {
  Entity::serialize(out);
  writeTransformSection(out);
}

void Transform::deserialize(std::istream& in) {
  Entity::deserialize(in);
  readTransformSection(in);
}

// --- Presence bits and change tracking --------------------------------------------------------

void Transform::setupDataFlags() {
  // Touches only the bits named below. kUnchanged and the two auxValue bits keep their state, so a
  // strip or diff result survives this call, and whoever sets an auxValue also controls whether it
  // is sent.
  auto setBit = [this](std::uint32_t bit, bool on) {
    dataFlags = detail::withBit(dataFlags, bit, on);
  };
  // Passing the address of x with a count relies on the components being consecutive floats.
  setBit(kHasPosition, detail::anySet(&position.x, 3));
  setBit(kHasRotation, detail::anySet(&rotation.x, 4));
  setBit(kHasScale, detail::anySet(&scale.x, 3));
  setBit(kHasVisibility, visibility != kVisibilityUnset);
  setBit(kHasReferencePath, !referencePath.empty());
  setBit(kHasProperties, !properties.empty());
}

bool Transform::isUnchanged() const { return (dataFlags & kUnchanged) != 0; }

// Compares the values the wire section can carry. Flags, `order` and the two matrices are ignored,
// so a change in those alone still counts as unchanged.
bool Transform::equals(const Transform& a, const Transform& b) {
  if (!detail::nearAll(&a.position.x, &b.position.x, 3, kEpsilon) ||
      !detail::nearAll(&a.rotation.x, &b.rotation.x, 4, kEpsilon) ||
      !detail::nearAll(&a.scale.x, &b.scale.x, 3, kEpsilon)) {
    return false;
  }
  // These must match exactly. The size check also guards the loop below, which indexes b's
  // properties by a's count.
  if (a.visibility != b.visibility || a.auxValue1 != b.auxValue1 || a.auxValue2 != b.auxValue2 ||
      a.referencePath != b.referencePath || a.properties.size() != b.properties.size()) {
    return false;
  }
  // Properties are compared by position, so the same set in another order counts as a change.
  for (std::size_t i = 0; i < a.properties.size(); ++i) {
    if (!a.properties[i].equals(b.properties[i])) return false;
  }
  return true;
}

bool Transform::stripUnchanged(const Entity& base) {
  if (!Entity::stripUnchanged(base)) return false;
  // One verdict covers the whole section: a moved position keeps all flagged fields on the wire.
  // Values are not cleared, so the object stays usable after stripping. The cast needs `base` to
  // be a Transform.
  const bool same = equals(*this, static_cast<const Transform&>(base));
  dataFlags = detail::withBit(dataFlags, kUnchanged, same);
  return true;
}

bool Transform::fillUnchanged(const Entity& base) {
  if (!Entity::fillUnchanged(base)) return false;
  // Copied properties still refer to the base's payloads; call `detachArrays` if this object must
  // stand apart from it. kUnchanged stays set.
  if (dataFlags & kUnchanged) copyTransformValues(static_cast<const Transform&>(base));
  return true;
}

bool Transform::diff(const Entity& a, const Entity& b) {
  if (!Entity::diff(a, b)) return false;
  // Judges a against b; this object's own transform values are neither read nor changed, only its
  // flag.
  const bool same = equals(static_cast<const Transform&>(a), static_cast<const Transform&>(b));
  dataFlags = detail::withBit(dataFlags, kUnchanged, same);
  return true;
}

bool Transform::lerp(const Entity& ea, const Entity& eb, float t) {
  if (!Entity::lerp(ea, eb, t)) return false;
  const auto& a = static_cast<const Transform&>(ea);
  const auto& b = static_cast<const Transform&>(eb);
  // The weights sum to 1, so finite inputs give exactly x at t = 0 and y at t = 1. Visibility, the
  // auxValues, path and properties are not blended and keep this object's values.
  auto mix = [t](float x, float y) { return x * (1 - t) + y * t; };
  position = {mix(a.position.x, b.position.x), mix(a.position.y, b.position.y),
              mix(a.position.z, b.position.z)};
  scale = {mix(a.scale.x, b.scale.x), mix(a.scale.y, b.scale.y), mix(a.scale.z, b.scale.z)};
  // Componentwise mixing would not keep unit length, hence `slerp`.
  rotation = mu::slerp(a.rotation, b.rotation, t);
  return true;
}

// --- Reset, checksums, copies -----------------------------------------------------------------

void Transform::clear() {
  Entity::clear();
  // Presence bits return to their default along with the values, so call `setupDataFlags` after
  // filling the object to make them match.
  dataFlags = kDefaultDataFlags;
  position = {kUnset, kUnset, kUnset};
  rotation = {kUnset, kUnset, kUnset, kUnset};
  scale = {kUnset, kUnset, kUnset};
  visibility = kVisibilityUnset;
  auxValue1 = 0;
  auxValue2 = 0;
  referencePath.clear();
  properties.clear();
  order = 0;
  auxMatrix1 = identityMatrix();
  auxMatrix2 = identityMatrix();
}

// A path of n bytes contributes its first n div 4 words (bufferHash ignores the tail).
std::uint64_t Transform::transformChecksum() const {
  // The sum ignores `dataFlags`, so a stripped object gives the same value as before. Properties,
  // `order` and the matrices do not contribute either.
  return detail::hashOf(position) + detail::hashOf(rotation) + detail::hashOf(scale) +
         visibility + auxValue1 + auxValue2 +
         mu::bufferHash(referencePath.data(), referencePath.size());
}

void Transform::detachArrays() {
  for (auto& property : properties) property.makeOwned();
}

// Covers the same fields as `equals`, so after a fill the object matches its base. A field added
// to one belongs in the other and in both wire methods. `dataFlags` is left out because
// `fillUnchanged` must keep the received word.
void Transform::copyTransformValues(const Transform& source) {
  position = source.position;
  rotation = source.rotation;
  scale = source.scale;
  visibility = source.visibility;
  auxValue1 = source.auxValue1;
  auxValue2 = source.auxValue2;
  referencePath = source.referencePath;
  properties = source.properties;  // payloads are views of source's
}

void Transform::copyTransformFields(const Transform& source) {
  copyEntityFields(source);
  dataFlags = source.dataFlags;
  copyTransformValues(source);
  // Gives the copied properties their own payloads, which would otherwise stay views of the
  // source's. The qualified call bypasses derived overrides, so `Points::clone` can still decide
  // for itself whether its arrays are shared.
  Transform::detachArrays();
  order = source.order;
  auxMatrix1 = source.auxMatrix1;
  auxMatrix2 = source.auxMatrix2;
}

// The detach argument is ignored because `copyTransformFields` detaches the properties in any
// case.
EntityPtr Transform::clone(bool) const {
  auto copy = Transform::create();
  copy->copyTransformFields(*this);
  return copy;
}

// --- Matrices --------------------------------------------------------------------------------

void Transform::setTRS(const mu::float4x4& m) {
  position = {m[12], m[13], m[14]};
  // A mirrored matrix gets its sign on all three scale factors, matching the negated rows in
  // `matrixToRotation`. diag(-1, 1, 1) yields scale (-1, -1, -1) and a half turn about x, which
  // multiply back to the same matrix.
  const float s = mu::determinantSign(m);
  rotation = mu::matrixToRotation(m);
  auto rowLength = [&m](int r) {
    const float* row = &m[4 * r];
    return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2] + row[3] * row[3]);
  };
  scale = {s * rowLength(0), s * rowLength(1), s * rowLength(2)};
  // Snaps rounding noise to exactly 1, but only when all three factors are close, so a scale that
  // really differs on one axis is kept whole.
  if (std::fabs(scale.x - 1) < kEpsilon && std::fabs(scale.y - 1) < kEpsilon &&
      std::fabs(scale.z - 1) < kEpsilon) {
    scale = {1, 1, 1};
  }
}

}  // namespace ms
