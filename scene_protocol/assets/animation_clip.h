// `ms::AnimationClip` (asset type 2): keyframed animation, one `ms::Animation` per animated entity,
// each holding one `ms::AnimationCurve` per animated property.
//
//   asset header | float frameRate | uint32 animation count, each animation:
//     int32 entityType | path: string | uint32 curve count, each curve:
//       name: string | data: uint32 byte count, bytes, zero padding to 4 | int32 dataType |
//       uint32 dataFlags
//
//   a Quaternion curve "Transform.rotation" with two keys: 12 00 00 00 "Transform.rotation" 00 00,
//   28 00 00 00 and the 40 key bytes (no padding), 06 00 00 00, dataFlags
//
// A curve's keys are packed records: a 4-byte time field (carried unchanged) and the value; the
// key size follows `dataType` (None 0, Int 8, Float 8, Float2 12, Float3 16, Float4 20,
// Quaternion 20). A data type outside 0..6 is refused on read (mu::ReadError).
//
// checksum, wrapping, over every curve: bufferHash(name) + bufferHash(data) + dataType (signed,
// widened) + dataFlags. hash: the sum over every curve of the last 8 data bytes as a uint64.
#pragma once

#include "assets/asset.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ms {

class AnimationCurve {
 public:
  enum class DataType : std::int32_t {
    None = 0,
    Int = 1,
    Float = 2,
    Float2 = 3,
    Float3 = 4,
    Float4 = 5,
    Quaternion = 6,  // x, y, z, w
  };
  static constexpr std::int32_t kDataTypeCount = 7;

  // `dataFlags` bits.
  static constexpr std::uint32_t kLengthValues = 1;     // the scale converter scales the values
  static constexpr std::uint32_t kAxisValues = 2;       // the axis converters rewrite the values
  static constexpr std::uint32_t kMagnitudeValues = 4;  // with kAxisValues: reorder, never negate

  static constexpr std::uint64_t kMinWireBytes = 16;

  virtual ~AnimationCurve() = default;

  // Bytes of one key of `type` (0 for None and for codes outside 0..6).
  static std::uint32_t keySize(std::int32_t type);
  // Whole keys in `data` (leftover bytes form no key); 0 for None.
  std::uint64_t keyCount() const;
  // Address of key i; `data` is made owned first, so the caller may write through it. Null for
  // None. Precondition: i < keyCount().
  char* keyAt(std::uint64_t i);

  void serialize(std::ostream& out) const;
  void deserialize(std::istream& in);
  void clear();
  std::uint64_t checksum() const;
  std::uint64_t hash() const { return tailHash(data); }
  bool equals(const AnimationCurve& other) const;

  std::string name;  // e.g. "Transform.rotation"
  ByteArray data;
  std::int32_t dataType = 0;
  std::uint32_t dataFlags = 0;
};

class Animation {
 public:
  static constexpr std::uint64_t kMinWireBytes = 12;

  virtual ~Animation() = default;

  void serialize(std::ostream& out) const;
  void deserialize(std::istream& in);
  // entityType 0, path empty, curves released.
  void clear();
  bool equals(const Animation& other) const;

  std::int32_t entityType = 0;  // the entity type code of the animated entity
  std::string path;
  std::vector<std::shared_ptr<AnimationCurve>> curves;
};

class AnimationClip : public Asset {
 public:
  AnimationClip() = default;

  AssetType getAssetType() const override { return AssetType::Animation; }
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  // Name empty, id -1, animations released; frameRate keeps its value.
  void clear() override;
  std::uint64_t hash() const override;
  std::uint64_t checksum() const override;
  std::shared_ptr<Asset> clone() const override;
  bool equals(const Asset& other) const override;

  float frameRate = 30.0f;
  std::vector<std::shared_ptr<Animation>> animations;

 private:
  // `value` of every curve of every animation, added up.
  std::uint64_t sumOverCurves(std::uint64_t (AnimationCurve::*value)() const) const;
};

}  // namespace ms
