/*
 * Reads, writes, copies, compares and sums keyframe data held as a tree: a clip holds animations,
 * an animation holds curves, and a curve holds packed key bytes. Writing goes from the top down,
 * each level putting out its own fields before its counted children. Reading follows the same
 * order and draws each child from the object pool. Hash and checksum share one walk over the
 * curves, so the clip's and animations' own fields enter neither.
 */
#include "assets/animation_clip.h"

#include "memory/object_pool.h"
#include "simd/vector_ops.h"
#include "wire/serialization.h"

#include <cassert>
#include <cstring>

namespace ms {

namespace {

// Key sizes by data type: a 4-byte time field and the value.
constexpr std::uint32_t kKeySizes[AnimationCurve::kDataTypeCount] = {0, 8, 8, 12, 16, 20, 20};

bool validDataType(std::int32_t type) { return type >= 0 && type < AnimationCurve::kDataTypeCount; }

// Lists match when they have the same length and equal objects at each position, so a different
// order counts as a difference.
template <class T>
bool sameObjects(const std::vector<std::shared_ptr<T>>& a, const std::vector<std::shared_ptr<T>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    // Shared objects and pairs of nulls have passed the pointer test, so a null here has no null
    // partner and the lists differ.
    if (!a[i] || !b[i] || !a[i]->equals(*b[i])) return false;
  }
  return true;
}

}  // namespace

// --- AnimationCurve -----------------------------------------------------------------------------

std::uint32_t AnimationCurve::keySize(std::int32_t type) {
  return validDataType(type) ? kKeySizes[type] : 0;
}

// Integer division drops a partial key: 45 bytes of Quaternion data at 20 bytes a key give 2 keys.
// The zero test keeps None from dividing by zero.
std::uint64_t AnimationCurve::keyCount() const {
  assert(validDataType(dataType));
  const std::uint32_t size = keySize(dataType);
  return size == 0 ? 0 : data.size() / size;
}

// The pointer addresses the key's time field, with the value 4 bytes further on: key 2 of a Float3
// curve starts at byte 32 and its value at byte 36. It stays usable only until `data` is resized
// or replaced.
char* AnimationCurve::keyAt(std::uint64_t i) {
  assert(validDataType(dataType));
  const std::uint32_t size = keySize(dataType);
  if (size == 0) return nullptr;
  assert(i < keyCount());
  return data.data() + i * size;
}

void AnimationCurve::serialize(std::ostream& out) const {
  writeString(out, name);
  writeByteArray(out, data);
  write(out, dataType);
  write(out, dataFlags);
}

void AnimationCurve::deserialize(std::istream& in) {
  readString(in, name);
  readByteArray(in, data);
  read(in, dataType);
  // keyCount and keyAt index a table by this value: refuse what no table row describes.
  if (!validDataType(dataType)) throw mu::ReadError("[SceneSync] animation curve data type out of range");
  read(in, dataFlags);
}

void AnimationCurve::clear() {
  name.clear();
  releaseBytes(data);
  dataType = 0;
  dataFlags = 0;
}

std::uint64_t AnimationCurve::checksum() const {
  std::uint64_t sum = mu::bufferHash(name.data(), name.size());
  sum += bytesHash(data);
  // Widening through int64 extends the sign, so a type of -1 would lower the sum by 1 instead of
  // adding 4294967295.
  sum += static_cast<std::uint64_t>(static_cast<std::int64_t>(dataType));
  sum += dataFlags;
  return sum;
}

bool AnimationCurve::equals(const AnimationCurve& other) const {
  return name == other.name && sameBytes(data, other.data) && dataType == other.dataType &&
         dataFlags == other.dataFlags;
}

// --- Animation ----------------------------------------------------------------------------------

void Animation::serialize(std::ostream& out) const {
  write(out, entityType);
  writeString(out, path);
  writeList(out, curves);
}

void Animation::deserialize(std::istream& in) {
  read(in, entityType);
  readString(in, path);
  // An empty curve still takes 16 bytes (name length, byte count, type and flags), the minimum by
  // which the reader can bound the curve count before it builds anything.
  readList(
      in, curves,
      [](std::istream& stream) {
        auto curve = acquire<AnimationCurve>();
        curve->deserialize(stream);
        return curve;
      },
      AnimationCurve::kMinWireBytes);
}

void Animation::clear() {
  entityType = 0;
  path.clear();
  curves.clear();
}

bool Animation::equals(const Animation& other) const {
  return entityType == other.entityType && path == other.path && sameObjects(curves, other.curves);
}

// --- AnimationClip ------------------------------------------------------------------------------

void AnimationClip::serialize(std::ostream& out) const {
  Asset::serialize(out);
  write(out, frameRate);
  writeList(out, animations);
}

void AnimationClip::deserialize(std::istream& in) {
  Asset::deserialize(in);
  read(in, frameRate);
  // Here the minimum is 12 bytes: entity type, an empty path's length and a zero curve count.
  readList(
      in, animations,
      [](std::istream& stream) {
        auto animation = acquire<Animation>();
        animation->deserialize(stream);
        return animation;
      },
      Animation::kMinWireBytes);
}

void AnimationClip::clear() {
  Asset::clear();
  animations.clear();
}

std::uint64_t AnimationClip::hash() const { return sumOverCurves(&AnimationCurve::hash); }

std::uint64_t AnimationClip::checksum() const {
  return sumOverCurves(&AnimationCurve::checksum);
}

// Takes the per-curve function as a member pointer so that `hash` and `checksum` visit the same
// curves. Addition ignores order and grouping: moving a curve to another animation leaves the sum
// unchanged. Every list entry must be non-null, since both levels are dereferenced directly.
std::uint64_t AnimationClip::sumOverCurves(std::uint64_t (AnimationCurve::*value)() const) const {
  std::uint64_t sum = 0;  // wraps modulo 2^64
  for (const auto& animation : animations) {
    for (const auto& curve : animation->curves) sum += ((*curve).*value)();
  }
  return sum;
}

std::shared_ptr<Asset> AnimationClip::clone() const {
  auto copy = acquire<AnimationClip>();
  copy->name = name;
  copy->id = id;
  // `clear` keeps the frame rate, so a recycled clip may hold an earlier one until this
  // assignment.
  copy->frameRate = frameRate;
  copy->animations.reserve(animations.size());
  for (const auto& animation : animations) {
    auto animationCopy = acquire<Animation>();
    animationCopy->entityType = animation->entityType;
    animationCopy->path = animation->path;
    for (const auto& curve : animation->curves) {
      auto curveCopy = acquire<AnimationCurve>();
      curveCopy->name = curve->name;
      // Copies the bytes themselves, so the clone stays valid after the source or the stream
      // buffer it viewed is gone.
      copyBytes(curveCopy->data, curve->data);
      curveCopy->dataType = curve->dataType;
      curveCopy->dataFlags = curve->dataFlags;
      animationCopy->curves.push_back(std::move(curveCopy));
    }
    copy->animations.push_back(std::move(animationCopy));
  }
  return copy;
}

bool AnimationClip::equals(const Asset& other) const {
  // The base comparison includes the asset type, and it must come first because the cast below
  // relies on it.
  if (!Asset::equals(other)) return false;
  const auto& that = static_cast<const AnimationClip&>(other);
  // Compared by bits: a NaN rate read back from the wire still equals itself.
  return std::memcmp(&frameRate, &that.frameRate, sizeof frameRate) == 0 &&
         sameObjects(animations, that.animations);
}

}  // namespace ms
