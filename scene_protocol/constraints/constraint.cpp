/*
 * Writes, reads, resets and compares the path and source list shared by the constraint kinds; an
 * override runs these base steps before handling fields of its own.
 */
#include "constraints/constraint.h"

#include "memory/object_pool.h"
#include "wire/serialization.h"

namespace ms {

void Constraint::serialize(std::ostream& out) const {
  write(out, static_cast<std::int32_t>(getType()));
  writeString(out, path);
  writeStrings(out, sources);
}

void Constraint::deserialize(std::istream& in) {
  readString(in, path);
  readStrings(in, sources);
}

void Constraint::clear() {
  path.clear();
  sources.clear();
}

std::shared_ptr<Constraint> Constraint::clone() const {
  auto copy = acquire<Constraint>();
  *copy = *this;
  return copy;
}

bool Constraint::equals(const Constraint& other) const {
  // Comparing types first lets an override cast `other` once this returns true.
  return getType() == other.getType() && path == other.path && sources == other.sources;
}

}  // namespace ms
