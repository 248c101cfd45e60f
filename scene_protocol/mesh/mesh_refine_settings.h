// `ms::MeshRefineSettings`: the options of mesh refinement that travel with a mesh, and their
// settings block on the wire.
//
// The block always holds `flags`, `max_bone_influence` and `receiver_factor`; the other fields
// follow only when a bit of `flags` announces them, in this order (not the field order):
//
//   flags  max_bone_influence  receiver_factor     12 bytes, always
//   split_unit                                    flags bit 1
//   smooth_angle                                  flags bit 10
//   bake_transform, bake_transform2, mirror_basis flags bits 2, 3, 19 (64 bytes each)
//   receiver_threshold                            flags bit 23 or bit 24
//
// So a block is 12 to 216 bytes. Defaults with receiver_factor 2.0:
//   00 00 00 00 | FF 00 00 00 | 00 00 00 40
#pragma once

#include "simd/vector_types.h"

#include <cstdint>
#include <istream>
#include <ostream>

namespace ms {

inline constexpr mu::float4x4 kIdentity4x4 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct MeshRefineSettings {
  // Bits of `flags` that put an optional field on the wire.
  static constexpr std::uint32_t kSplitUnitBit = 1u << 1;
  static constexpr std::uint32_t kBakeTransformBit = 1u << 2;
  static constexpr std::uint32_t kBakeTransform2Bit = 1u << 3;
  static constexpr std::uint32_t kSmoothAngleBit = 1u << 10;
  static constexpr std::uint32_t kMirrorBasisBit = 1u << 19;
  static constexpr std::uint32_t kReceiverThresholdBits = (1u << 23) | (1u << 24);

  std::uint32_t flags = 0;
  std::int32_t split_unit = -1;
  std::int32_t max_bone_influence = 255;
  float receiver_factor = 1.0f;
  float smooth_angle = 0.0f;  // degrees
  float receiver_threshold = 15.0f;
  mu::float4x4 bake_transform = kIdentity4x4;
  mu::float4x4 bake_transform2 = kIdentity4x4;
  mu::float4x4 mirror_basis = kIdentity4x4;

  void reset() { *this = MeshRefineSettings{}; }

  // Whether the block differs from the defaults for `mesh_flags` bit 2: through `flags` and
  // `receiver_factor` only.
  bool isSet() const { return flags != 0 || receiver_factor != 1.0f; }

  // Every field equal bit for bit, including those the flags keep off the wire.
  bool equals(const MeshRefineSettings& other) const;

  void write(std::ostream& out) const;
  // Reads a block into this object; throws mu::ReadError on short input.
  void read(std::istream& in);

  // The settings' share of `geometryChecksum`: the same fields the block puts on the wire.
  std::uint64_t checksum() const;
};

}  // namespace ms
