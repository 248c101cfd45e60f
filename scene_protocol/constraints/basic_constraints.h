// The constraint kinds that carry only the base fields (path and sources): aim (1), position (3),
// rotation (4) and scale (5). Their records are the base record of constraint.h.
#pragma once

#include "constraints/constraint.h"

namespace ms {

class AimConstraint final : public Constraint {
 public:
  ConstraintType getType() const override { return ConstraintType::Aim; }
  std::shared_ptr<Constraint> clone() const override;
};

class PositionConstraint final : public Constraint {
 public:
  ConstraintType getType() const override { return ConstraintType::Position; }
  std::shared_ptr<Constraint> clone() const override;
};

class RotationConstraint final : public Constraint {
 public:
  ConstraintType getType() const override { return ConstraintType::Rotation; }
  std::shared_ptr<Constraint> clone() const override;
};

class ScaleConstraint final : public Constraint {
 public:
  ConstraintType getType() const override { return ConstraintType::Scale; }
  std::shared_ptr<Constraint> clone() const override;
};

}  // namespace ms
