/*
 * Compares, streams and sums the refine settings. `flags` decides which optional fields are
 * streamed and summed, while the comparison takes in the whole object. The writer and the reader
 * test the same bits in the same order, so a change to one has to be mirrored in the other.
 */
#include "mesh/mesh_refine_settings.h"

#include "simd/vector_ops.h"
#include "wire/serialization.h"

#include <bit>
#include <cstring>

namespace ms {

bool MeshRefineSettings::equals(const MeshRefineSettings& other) const {
  // Bit for bit, so -0 and 0 differ and a NaN equals the same NaN.
  return std::memcmp(this, &other, sizeof *this) == 0;
}
static_assert(sizeof(MeshRefineSettings) == 6 * 4 + 3 * 64,
              "equals compares the whole object: it must have no padding");

void MeshRefineSettings::write(std::ostream& out) const {
  ms::write(out, flags);
  ms::write(out, max_bone_influence);
  ms::write(out, receiver_factor);
  if (flags & kSplitUnitBit) ms::write(out, split_unit);
  if (flags & kSmoothAngleBit) ms::write(out, smooth_angle);
  if (flags & kBakeTransformBit) ms::write(out, bake_transform);
  if (flags & kBakeTransform2Bit) ms::write(out, bake_transform2);
  if (flags & kMirrorBasisBit) ms::write(out, mirror_basis);
  if (flags & kReceiverThresholdBits) ms::write(out, receiver_threshold);
}

void MeshRefineSettings::read(std::istream& in) {
  // Must come first: the tests below use the flags just read, not those the object held. A field
  // whose bit is clear keeps its earlier value.
  ms::read(in, flags);
  ms::read(in, max_bone_influence);
  ms::read(in, receiver_factor);
  if (flags & kSplitUnitBit) ms::read(in, split_unit);
  if (flags & kSmoothAngleBit) ms::read(in, smooth_angle);
  if (flags & kBakeTransformBit) ms::read(in, bake_transform);
  if (flags & kBakeTransform2Bit) ms::read(in, bake_transform2);
  if (flags & kMirrorBasisBit) ms::read(in, mirror_basis);
  if (flags & kReceiverThresholdBits) ms::read(in, receiver_threshold);
}

std::uint64_t MeshRefineSettings::checksum() const {
  // Bit patterns are added, widened to 64 bits first so that carries are kept. The defaults give 0
  // + 255 + 0x3F800000 = 1065353471. A split_unit of -1 adds 4294967295 rather than subtracting 1.
  std::uint64_t sum = std::uint64_t{flags} + std::bit_cast<std::uint32_t>(max_bone_influence) +
                      std::bit_cast<std::uint32_t>(receiver_factor);
  if (flags & kSplitUnitBit) sum += std::bit_cast<std::uint32_t>(split_unit);
  if (flags & kSmoothAngleBit) sum += std::bit_cast<std::uint32_t>(smooth_angle);
  if (flags & kReceiverThresholdBits) sum += std::bit_cast<std::uint32_t>(receiver_threshold);
  if (flags & kBakeTransformBit) sum += mu::bufferHash(bake_transform.data(), 64);
  if (flags & kBakeTransform2Bit) sum += mu::bufferHash(bake_transform2.data(), 64);
  if (flags & kMirrorBasisBit) sum += mu::bufferHash(mirror_basis.data(), 64);
  return sum;
}

}  // namespace ms
