// `ms::Constraint`: ties one entity (`path`) to source entities (`sources`): aim, parent,
// position, rotation or scale. A scene keeps them in a list of their own; they have no hash and do
// not enter the scene hash.
//
//   int32 type code | path: string | uint32 source count | each source: string
//   ms::ParentConstraint appends: uint32 record count | record count x 28 bytes, no padding
//
//   an aim constraint with path "a" and no sources:
//   01 00 00 00  01 00 00 00 61 00 00 00  00 00 00 00
//
// `serialize` writes the type code first; `deserialize` reads everything after it. Readers follow
// wire/serialization.h: bounded counts, a short or malformed input throws mu::ReadError.
//
// Objects come from the pool of their exact class (`ms::acquire<T>()`) and go back through
// `ms::releaser`, which calls `clear`. One thread uses a constraint at a time.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ms {

// The int32 code every constraint record starts with. The base class answers 0, which no reader
// builds.
enum class ConstraintType : std::int32_t {
  Unknown = 0,
  Aim = 1,
  Parent = 2,
  Position = 3,
  Rotation = 4,
  Scale = 5,
};

class Constraint {
 public:
  Constraint() = default;
  virtual ~Constraint() = default;

  virtual ConstraintType getType() const { return ConstraintType::Unknown; }
  // Type code, path, sources (kinds append their fields).
  virtual void serialize(std::ostream& out) const;
  // Everything `serialize` wrote after the type code.
  virtual void deserialize(std::istream& in);
  // Path empty, sources emptied (kinds reset their fields too).
  virtual void clear();

  // A new pooled object of the same class with equal fields, owning all its storage.
  virtual std::shared_ptr<Constraint> clone() const;
  // Same class and equal fields.
  virtual bool equals(const Constraint& other) const;

  // Reads one constraint, type code first, into a new pooled object of the class the code names.
  // Defined beside the other type-code factories in scene/.
  static std::shared_ptr<Constraint> create(std::istream& in);

  std::string path;
  std::vector<std::string> sources;

 protected:
  Constraint(const Constraint&) = default;
  Constraint& operator=(const Constraint&) = default;
};

inline bool operator==(const Constraint& a, const Constraint& b) { return a.equals(b); }

using ConstraintPtr = std::shared_ptr<Constraint>;

}  // namespace ms
