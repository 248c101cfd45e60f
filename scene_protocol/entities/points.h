// `ms::Points` (type code 5): a point set with per-point rotations, scales, colours, velocities
// and ids, and its bounds.
//
// Points part, after the transform part (whatever the transform's bit 0):
//   uint32 pointsFlags; if bit 0 (unchanged) is set nothing more follows; bit 1 (topology
//   unchanged) carries no data; otherwise, each as a typed array when its bit is set: bit 2
//   points (x12), bit 3 rotations (x16), bit 4 scales (x12), bit 5 colors (x16), bit 6
//   velocities (x12), bit 7 ids (x4); bit 8 bounds (6 floats: centre, size).
// Three points after `setupDataFlags`: 04 00 00 00  03 00 00 00  <36 bytes>.
//
// Arrays read from a mu::MemoryStream borrow its buffer; `detachArrays` (or `clone(true)`) gives
// them owned storage.
#pragma once

#include "entities/transform.h"
#include "memory/aligned_array.h"

namespace ms {

class Points : public Transform {
 public:
  static constexpr std::uint32_t kUnchanged = 1u << 0;
  static constexpr std::uint32_t kTopologyUnchanged = 1u << 1;
  static constexpr std::uint32_t kHasPoints = 1u << 2;
  static constexpr std::uint32_t kHasRotations = 1u << 3;
  static constexpr std::uint32_t kHasScales = 1u << 4;
  static constexpr std::uint32_t kHasColors = 1u << 5;
  static constexpr std::uint32_t kHasVelocities = 1u << 6;
  static constexpr std::uint32_t kHasIds = 1u << 7;
  static constexpr std::uint32_t kHasBounds = 1u << 8;

  struct Bounds {
    mu::float3 center{0, 0, 0};
    mu::float3 size{0, 0, 0};
  };

  std::uint32_t pointsFlags = 0;
  mu::AlignedArray<mu::float3> points;
  mu::AlignedArray<mu::float4> rotations;  // quaternions (x, y, z, w)
  mu::AlignedArray<mu::float3> scales;
  mu::AlignedArray<mu::float4> colors;
  mu::AlignedArray<mu::float3> velocities;
  mu::AlignedArray<std::int32_t> ids;
  Bounds bounds;

  ~Points() override;
  static std::shared_ptr<Points> create();

  EntityType getType() const override;
  bool isGeometry() const override;
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  void detachArrays() override;
  void setupDataFlags() override;
  bool isUnchanged() const override;
  bool isTopologyUnchanged() const override;
  bool stripUnchanged(const Entity& base) override;
  bool fillUnchanged(const Entity& base) override;
  bool diff(const Entity& a, const Entity& b) override;
  // False (nothing more changed) when a and b differ in point count or ids; arrays of b shorter
  // than a's are refused too.
  bool lerp(const Entity& a, const Entity& b, float t) override;
  // Bounds of `points`; with no points, zero centre and size.
  void updateBounds() override;
  void clear() override;
  // Sum of the last 8 bytes of each array the writer sends (none when the points are marked unchanged).
  std::uint64_t sampleChecksum() const override;
  std::uint64_t geometryChecksum() const override;
  std::uint64_t vertexCount() const override;
  EntityPtr clone(bool detach = false) const override;
};

}  // namespace ms
