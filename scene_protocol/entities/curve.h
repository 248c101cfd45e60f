// `ms::Curve` (type code 6): a transform with a list of splines, each three float3 arrays and a
// mode byte. It has no flag word: the spline list is always sent in full, and a curve takes part
// in change tracking through its transform part only.
//
// Spline list, after the transform part (whatever the transform's bit 0):
//   uint32 spline count; per spline: positions1, positions2, positions3 (each a uint32 count and
//   count x 12 bytes), splineMode (one byte), 3 zero bytes.
// One spline of 2, 0 and 1 positions, mode 3:
//   01 00 00 00 | 02 00 00 00 <24 bytes> | 00 00 00 00 | 01 00 00 00 <12 bytes> | 03 00 00 00
#pragma once

#include "entities/transform.h"
#include "memory/aligned_array.h"

#include <vector>

namespace ms {

struct CurveSpline {
  mu::AlignedArray<mu::float3> positions1;
  mu::AlignedArray<mu::float3> positions2;
  mu::AlignedArray<mu::float3> positions3;
  std::uint8_t splineMode = 0;

  static std::shared_ptr<CurveSpline> create();
  // Empties the arrays (owned storage kept for reuse); the pool's reset.
  void clear();
  void detachArrays();
  void write(std::ostream& out) const;
  void read(std::istream& in);
};

class Curve : public Transform {
 public:
  std::vector<std::shared_ptr<CurveSpline>> splines;

  ~Curve() override;
  static std::shared_ptr<Curve> create();

  EntityType getType() const override;
  bool isGeometry() const override;
  void serialize(std::ostream& out) const override;
  // Every slot gets a fresh spline from the pool (the slot's previous one is released).
  void deserialize(std::istream& in) override;
  // Spline arrays read from a mu::MemoryStream are given owned storage.
  void detachArrays() override;
  void clear() override;
  std::uint64_t sampleChecksum() const override;
  std::uint64_t geometryChecksum() const override;
  // The copy gets splines of its own from the pool, their arrays views of this curve's (owned
  // copies with `detach`), so releasing either curve never empties the other's splines.
  EntityPtr clone(bool detach = false) const override;
};

// A curve's spline list, each slot a fresh pooled spline.
void readSplines(std::istream& in, std::vector<std::shared_ptr<CurveSpline>>& splines);

}  // namespace ms
