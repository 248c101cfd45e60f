// `ms::ParentConstraint` (constraint type 2): the base fields, then records of seven 32-bit words
// that are carried unchanged (nothing here interprets them).
//
//   base record (constraint.h) | uint32 record count | record count x 28 bytes, no padding
//
//   two records after the base fields: 02 00 00 00, then 56 bytes
//
// `parentRecords` read from a mu::MemoryStream is a view of the stream's buffer: valid only as
// long as that buffer.
#pragma once

#include "constraints/constraint.h"
#include "memory/aligned_array.h"

#include <cstdint>

namespace ms {

struct ParentRecord {
  std::uint32_t words[7];
};
static_assert(sizeof(ParentRecord) == 28);

class ParentConstraint final : public Constraint {
 public:
  ConstraintType getType() const override { return ConstraintType::Parent; }
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  // The base reset, and no records.
  void clear() override;
  std::shared_ptr<Constraint> clone() const override;
  bool equals(const Constraint& other) const override;

  mu::AlignedArray<ParentRecord> parentRecords;
};

}  // namespace ms
