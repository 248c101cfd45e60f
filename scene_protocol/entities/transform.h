// `ms::Transform`: the entity with a position, rotation, scale, visibility and a few further
// values; every other kind (camera, light, mesh, points, curve) derives from it.
//
// Transform part, after the entity header (entity.h):
//   uint32 dataFlags; if bit 0 (unchanged) is set nothing more of this part follows; otherwise,
//   each when its bit is set: bit 1 position (3 floats), bit 2 rotation (4 floats x, y, z, w),
//   bit 3 scale (3 floats), bit 4 visibility (uint32), bit 5 auxValue1 (uint32), bit 6 auxValue2
//   (uint32), bit 7 referencePath (string), bit 8 properties (uint32 count, then each record).
// A derived kind's part follows in any case, led by a flag word of its own.
// A pooled transform after `setupDataFlags`, path "/A":
//   01 00 00 00  FF FF FF FF  FF FF FF FF  02 00 00 00 2F 41 00 00  00 00 00 00
//
// Unset values: +inf in every component of position, rotation and scale; 0xFFFFFFFF visibility.
//
// How a derived kind builds on it: each override first calls the Transform operation, and the
// boolean ones go on only when it returned true; `serialize`/`deserialize` append the kind's part
// after Transform's; `clone` takes an object from the kind's pool and calls `copyTransformFields`
// (which also copies the entity fields), then copies its own; `detachArrays` calls Transform's
// (which detaches the property payloads) before detaching its own arrays.
#pragma once

#include "entities/entity.h"
#include "assets/material_property.h"
#include "simd/vector_types.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace ms {

class Transform : public Entity {
 public:
  // `dataFlags` bits.
  static constexpr std::uint32_t kUnchanged = 1u << 0;
  static constexpr std::uint32_t kHasPosition = 1u << 1;
  static constexpr std::uint32_t kHasRotation = 1u << 2;
  static constexpr std::uint32_t kHasScale = 1u << 3;
  static constexpr std::uint32_t kHasVisibility = 1u << 4;
  static constexpr std::uint32_t kHasAuxValue1 = 1u << 5;
  static constexpr std::uint32_t kHasAuxValue2 = 1u << 6;
  static constexpr std::uint32_t kHasReferencePath = 1u << 7;
  static constexpr std::uint32_t kHasProperties = 1u << 8;
  static constexpr std::uint32_t kDefaultDataFlags = kHasPosition | kHasRotation | kHasScale;  // 14

  static constexpr float kUnset = std::numeric_limits<float>::infinity();
  static constexpr std::uint32_t kVisibilityUnset = 0xFFFFFFFFu;
  // The visibility switches the mesh adapter clears together for a hidden object.
  static constexpr std::uint32_t kVisibilitySwitches = 0x7u;
  // Components closer than this compare equal.
  static constexpr float kEpsilon = 0.0001f;

  std::uint32_t dataFlags = kDefaultDataFlags;
  mu::float3 position{kUnset, kUnset, kUnset};
  mu::float4 rotation{kUnset, kUnset, kUnset, kUnset};
  mu::float3 scale{kUnset, kUnset, kUnset};
  std::uint32_t visibility = kVisibilityUnset;
  std::uint32_t auxValue1 = 0;
  std::uint32_t auxValue2 = 0;
  std::string referencePath;
  std::vector<MaterialProperty> properties;
  std::int32_t order = 0;  // the sender's sort key; not on the wire
  mu::float4x4 auxMatrix1 = identityMatrix();
  mu::float4x4 auxMatrix2 = identityMatrix();

  Transform() = default;
  ~Transform() override;

  static std::shared_ptr<Transform> create();
  static mu::float4x4 identityMatrix();

  // Sets position, rotation and scale from a row-major matrix (translation in elements 12-14);
  // a mirrored matrix gives a negative scale, and a scale within 0.0001 of 1 becomes exactly 1.
  void setTRS(const mu::float4x4& m);

  // Position, rotation and scale within kEpsilon; visibility, aux values, referencePath and the
  // properties equal. The entity fields and `order` do not take part.
  static bool equals(const Transform& a, const Transform& b);

  EntityType getType() const override;
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  void detachArrays() override;
  void setupDataFlags() override;
  bool isUnchanged() const override;
  bool stripUnchanged(const Entity& base) override;
  bool fillUnchanged(const Entity& base) override;
  bool diff(const Entity& a, const Entity& b) override;
  bool lerp(const Entity& a, const Entity& b, float t) override;
  void clear() override;
  std::uint64_t transformChecksum() const override;
  // Copies own their property payloads whether or not `detach` is asked for: the source may go
  // back to its pool (and free them) while the copy lives.
  EntityPtr clone(bool detach = false) const override;

 protected:
  // The entity fields, `dataFlags`, every transform field and `order`; the property payloads
  // become owned copies.
  void copyTransformFields(const Transform& source);
  // The values of the transform part that `fillUnchanged` restores (payloads as views of base's).
  void copyTransformValues(const Transform& source);
  void writeTransformSection(std::ostream& out) const;
  void readTransformSection(std::istream& in);
};

}  // namespace ms
