// `ms::Entity`: the base of every object a scene places in its hierarchy, with the 21 virtual
// operations every kind answers (writing and reading, presence bits, change tracking against an
// earlier state, interpolation, checksums, cloning).
//
// Wire header, written first by every kind's `serialize`:
//   int32 type code | int32 id | int32 secondaryId | string path
// A transform with id 5, secondaryId -1 and path "/A":
//   01 00 00 00  05 00 00 00  FF FF FF FF  02 00 00 00 2F 41 00 00  <transform part...>
// `deserialize` reads from `id` on: the type code has already been consumed by the factory that
// chose the kind (`Entity::create(std::istream&)`, which lives with the scene's readers).
//
// Operations that take other entities require them to be of this entity's kind; the base-level
// checks refuse (return false) when the kinds differ, so a derived override may view its
// arguments as its own kind once the base operation has returned true.
//
// Ownership: every kind comes from its own pool (`ms::acquire<Kind>()` behind `Kind::create()`)
// and is held through a shared pointer whose deleter clears it and puts it back. One thread at a
// time per object.
#pragma once

#include "entities/identifier.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace ms {

// The int32 type code every entity writes first.
enum class EntityType : std::int32_t {
  Entity = 0,     // plain; never read back from a stream
  Transform = 1,
  Camera = 2,
  Light = 3,
  Mesh = 4,
  Points = 5,
  Curve = 6,
};

class Entity;
using EntityPtr = std::shared_ptr<Entity>;

class Entity {
 public:
  // `entityFlags` bits.
  static constexpr std::uint32_t kLocked = 1u << 0;  // refuses fill/diff/lerp/compatibility
  static constexpr std::uint32_t kFlagBit1 = 1u << 1;  // no meaning of its own; `clear` resets it

  std::int32_t id = -1;
  std::int32_t secondaryId = -1;
  std::string path;             // "/"-separated, UTF-8
  std::uint32_t entityFlags = 0;  // not on the wire

  Entity() = default;
  Entity(const Entity&) = default;
  Entity& operator=(const Entity&) = default;
  virtual ~Entity();

  // A plain entity from its pool (only `clone` of a plain entity uses it).
  static std::shared_ptr<Entity> create();
  // Reads one entity of any kind, led by its type code. Defined by the scene folder's factory
  // (it needs every kind); throws mu::ReadError on an unknown code or malformed input.
  static EntityPtr create(std::istream& in);

  bool isLocked() const { return (entityFlags & kLocked) != 0; }
  Identifier identifier() const { return Identifier(path, secondaryId); }

  // --- The 21 virtual operations, in slot order ----------------------------------------------
  virtual EntityType getType() const;
  virtual bool isGeometry() const;
  // Writes the header (and, in derived kinds, their parts). Writes the flag words as they are:
  // callers run `setupDataFlags` first.
  virtual void serialize(std::ostream& out) const;
  // Reads `id`, `secondaryId`, `path` (and the derived parts). Throws mu::ReadError on short or
  // malformed input; the entity is then in no particular (but destructible) state.
  virtual void deserialize(std::istream& in);
  // Gives every borrowed array or payload owned storage.
  virtual void detachArrays();
  virtual void setupDataFlags();
  virtual bool isUnchanged() const;
  virtual bool isTopologyUnchanged() const;
  // Marks what equals `base` as unchanged (entity level: empties a path equal to base's).
  virtual bool stripUnchanged(const Entity& base);
  // Restores what is marked unchanged from `base` (entity level: an empty path becomes base's).
  virtual bool fillUnchanged(const Entity& base);
  // Sets the unchanged bits from comparing a with b.
  virtual bool diff(const Entity& a, const Entity& b);
  virtual bool lerp(const Entity& a, const Entity& b, float t);
  virtual void updateBounds();
  virtual bool isCompatible(const Entity& other) const;
  // Back to the constructed state (storage of arrays may be kept for reuse).
  virtual void clear();
  // The entity's term in the scene hash: covers exactly what `serialize` writes of its arrays.
  virtual std::uint64_t sampleChecksum() const;
  virtual std::uint64_t transformChecksum() const;
  virtual std::uint64_t geometryChecksum() const;
  virtual std::uint64_t vertexCount() const;
  // A copy from this kind's pool. With `detach`, the copy owns every array it holds.
  virtual EntityPtr clone(bool detach = false) const;

 protected:
  // Shared by the operations that compare with other entities.
  bool sameKind(const Entity& other) const { return other.getType() == getType(); }
  void writeHeader(std::ostream& out) const;
  void copyEntityFields(const Entity& source);
};

// True when the last "/" of `path` is its first character: "/" and "/A", not "/A/B", "A", "".
bool isRootPath(std::string_view path);

}  // namespace ms
