// `ms::Light` (type code 3): a transform with a light part of its own.
//
// Light part, after the transform part (whatever the transform's bit 0):
//   uint32 lightFlags; if bit 0 (unchanged) is set nothing more follows; otherwise, each when
//   its bit is set: bit 1 lightCode1 (int32), bit 2 lightCode2 (int32), bit 3 lightFloat4
//   (4 floats), bits 4-6 lightScalar1-3 (float each), bit 7 lightMask (int32).
// A pooled light writes 3E 00 00 00 then -1, -1, four +inf, two +inf; after `setupDataFlags`
// only 00 00 00 00. Bit 7 is the caller's: `setupDataFlags` leaves it alone.
#pragma once

#include "entities/transform.h"

namespace ms {

class Light : public Transform {
 public:
  static constexpr std::uint32_t kUnchanged = 1u << 0;
  static constexpr std::uint32_t kHasCode1 = 1u << 1;
  static constexpr std::uint32_t kHasCode2 = 1u << 2;
  static constexpr std::uint32_t kHasFloat4 = 1u << 3;
  static constexpr std::uint32_t kHasScalar1 = 1u << 4;
  static constexpr std::uint32_t kHasScalar2 = 1u << 5;
  static constexpr std::uint32_t kHasScalar3 = 1u << 6;
  static constexpr std::uint32_t kHasMask = 1u << 7;
  static constexpr std::uint32_t kDefaultLightFlags = 62;  // bits 1 to 5

  std::uint32_t lightFlags = kDefaultLightFlags;
  std::int32_t lightCode1 = -1;
  std::int32_t lightCode2 = -1;
  mu::float4 lightFloat4{kUnset, kUnset, kUnset, kUnset};
  float lightScalar1 = kUnset;
  float lightScalar2 = kUnset;  // a length
  float lightScalar3 = kUnset;
  std::int32_t lightMask = -1;

  static std::shared_ptr<Light> create();

  // Codes and mask equal; lightFloat4 and the scalars within kEpsilon. `lightFlags` is ignored.
  static bool equals(const Light& a, const Light& b);

  EntityType getType() const override;
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  void setupDataFlags() override;
  bool isUnchanged() const override;
  bool stripUnchanged(const Entity& base) override;
  bool fillUnchanged(const Entity& base) override;
  bool diff(const Entity& a, const Entity& b) override;
  bool lerp(const Entity& a, const Entity& b, float t) override;
  void clear() override;
  std::uint64_t transformChecksum() const override;
  EntityPtr clone(bool detach = false) const override;

 private:
  void copyLightValues(const Light& source);
};

}  // namespace ms
