/*
 * Adds an array of fixed-size records to the base constraint, running the base step first when
 * writing, reading, clearing or comparing. The array can be a view of a stream's buffer, so
 * clearing and cloning take care over who owns the storage.
 */
#include "constraints/parent_constraint.h"

#include "memory/object_pool.h"
#include "wire/serialization.h"

#include <cstring>

namespace ms {

void ParentConstraint::serialize(std::ostream& out) const {
  Constraint::serialize(out);
  writeArray(out, parentRecords);
}

void ParentConstraint::deserialize(std::istream& in) {
  Constraint::deserialize(in);
  readArray(in, parentRecords);
}

void ParentConstraint::clear() {
  Constraint::clear();
  if (parentRecords.isView()) {
    parentRecords = {};  // forget the stream's buffer
  } else {
    parentRecords.resetSize();  // keep the storage for the next read
  }
}

std::shared_ptr<Constraint> ParentConstraint::clone() const {
  auto copy = acquire<ParentConstraint>();
  copy->path = path;
  copy->sources = sources;
  copy->parentRecords.assign(parentRecords.cdata(), parentRecords.size());
  return copy;
}

bool ParentConstraint::equals(const Constraint& other) const {
  if (!Constraint::equals(other)) return false;
  // The base comparison has matched the type codes, which this cast relies on.
  const auto& that = static_cast<const ParentConstraint&>(other);
  // Two empty arrays are equal by count alone, so memcmp never receives their pointers.
  const std::uint64_t count = parentRecords.size();
  return count == that.parentRecords.size() &&
         (count == 0 || std::memcmp(parentRecords.cdata(), that.parentRecords.cdata(),
                                    count * sizeof(ParentRecord)) == 0);
}

}  // namespace ms
