// `ms::Camera` (type code 2): a transform with a camera part of its own.
//
// Camera part, after the transform part (whatever the transform's bit 0):
//   uint32 cameraFlags; if bit 0 (unchanged) is set nothing more follows; otherwise, each when
//   its bit is set: bit 1 cameraMode (uint8, then 3 zero bytes), bits 2-5 cameraScalar1-4
//   (float each), bits 6-7 cameraPair1-2 (2 floats each), bits 8-9 cameraMatrix1-2 (16 floats
//   each, row-major), bit 10 cameraMask (int32).
// A pooled camera after `setupDataFlags`: 02 00 00 00  00 00 00 00 (flags 2, mode 0 + padding).
//
// Bits 1 and 10 are the caller's: `setupDataFlags` computes bits 2 to 9 only (a zero or negative
// scalar, a zero pair and an all-zero matrix count as not given).
#pragma once

#include "entities/transform.h"

namespace ms {

class Camera : public Transform {
 public:
  static constexpr std::uint32_t kUnchanged = 1u << 0;
  static constexpr std::uint32_t kHasMode = 1u << 1;
  static constexpr std::uint32_t kHasScalar1 = 1u << 2;  // ... scalar4 at bit 5
  static constexpr std::uint32_t kHasPair1 = 1u << 6;
  static constexpr std::uint32_t kHasPair2 = 1u << 7;
  static constexpr std::uint32_t kHasMatrix1 = 1u << 8;
  static constexpr std::uint32_t kHasMatrix2 = 1u << 9;
  static constexpr std::uint32_t kHasMask = 1u << 10;
  static constexpr std::uint32_t kDefaultCameraFlags = kHasMode;  // 2

  std::uint32_t cameraFlags = kDefaultCameraFlags;
  std::uint8_t cameraMode = 0;
  float cameraScalar1 = 0;
  float cameraScalar2 = 0;  // a length
  float cameraScalar3 = 0;  // a length
  float cameraScalar4 = 0;
  mu::float2 cameraPair1{0, 0};
  mu::float2 cameraPair2{0, 0};
  mu::float4x4 cameraMatrix1{};  // translation (12-14) is spatial
  mu::float4x4 cameraMatrix2{};
  std::int32_t cameraMask = -1;

  static std::shared_ptr<Camera> create();

  // Mode and mask equal; scalars, pairs and matrices within kEpsilon. `cameraFlags` is ignored.
  static bool equals(const Camera& a, const Camera& b);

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
  void copyCameraValues(const Camera& source);
};

}  // namespace ms
