#include "constraints/basic_constraints.h"

#include "memory/object_pool.h"

namespace ms {

namespace {

// A pooled copy of a kind that holds only the base fields.
template <class T>
std::shared_ptr<Constraint> cloneBase(const T& source) {
  auto copy = acquire<T>();
  copy->path = source.path;
  copy->sources = source.sources;
  return copy;
}

}  // namespace

std::shared_ptr<Constraint> AimConstraint::clone() const { return cloneBase(*this); }
std::shared_ptr<Constraint> PositionConstraint::clone() const { return cloneBase(*this); }
std::shared_ptr<Constraint> RotationConstraint::clone() const { return cloneBase(*this); }
std::shared_ptr<Constraint> ScaleConstraint::clone() const { return cloneBase(*this); }

}  // namespace ms
