/*
 * Supplies the identity header and the default answers that entity kinds build on. The default
 * checksums are 0 and several operations do nothing, so a kind overrides just what it needs. The
 * operations taking other entities act as gates: they return false on a kind mismatch, and all but
 * `stripUnchanged` also refuse when this entity is locked.
 */
#include "entities/entity.h"

#include "memory/object_pool.h"
#include "wire/serialization.h"

namespace ms {

Entity::~Entity() = default;

std::shared_ptr<Entity> Entity::create() { return acquire<Entity>(); }

EntityType Entity::getType() const { return EntityType::Entity; }
bool Entity::isGeometry() const { return false; }

void Entity::writeHeader(std::ostream& out) const {
  // `getType` is virtual, so a derived kind's header carries its own code.
  write(out, static_cast<std::int32_t>(getType()));
  write(out, id);
  write(out, secondaryId);
  writeString(out, path);
}

void Entity::serialize(std::ostream& out) const { writeHeader(out); }

void Entity::deserialize(std::istream& in) {
  read(in, id);
  read(in, secondaryId);
  readString(in, path);
}

void Entity::detachArrays() {}
void Entity::setupDataFlags() {}
bool Entity::isUnchanged() const { return false; }
bool Entity::isTopologyUnchanged() const { return false; }

bool Entity::stripUnchanged(const Entity& base) {
  if (!sameKind(base)) return false;
  // The empty path is itself the mark: "/A" against a base of "/A" becomes "", and `fillUnchanged`
  // puts "/A" back. The ids stay, so they still identify the entity.
  if (path == base.path) path.clear();
  return true;
}

bool Entity::fillUnchanged(const Entity& base) {
  if (isLocked() || !sameKind(base)) return false;
  if (path.empty()) path = base.path;
  return true;
}

// Both entities must also be of this entity's kind: the derived levels view them as their own.
bool Entity::diff(const Entity& a, const Entity& b) {
  return !isLocked() && sameKind(a) && sameKind(b);
}

bool Entity::lerp(const Entity& a, const Entity& b, float) {
  return !isLocked() && sameKind(a) && sameKind(b);
}

void Entity::updateBounds() {}

bool Entity::isCompatible(const Entity& other) const { return !isLocked() && sameKind(other); }

void Entity::clear() {
  id = -1;
  secondaryId = -1;
  path.clear();
  entityFlags &= ~(kLocked | kFlagBit1);
}

std::uint64_t Entity::sampleChecksum() const { return 0; }
std::uint64_t Entity::transformChecksum() const { return 0; }
std::uint64_t Entity::geometryChecksum() const { return 0; }
std::uint64_t Entity::vertexCount() const { return 0; }

void Entity::copyEntityFields(const Entity& source) {
  id = source.id;
  secondaryId = source.secondaryId;
  path = source.path;
  // The lock bit is copied too, so the clone of a locked entity is locked.
  entityFlags = source.entityFlags;
}

EntityPtr Entity::clone(bool) const {
  auto copy = Entity::create();
  copy->copyEntityFields(*this);
  return copy;
}

bool isRootPath(std::string_view path) {
  // "/A" gives 0 and "/A/B" gives 2; a trailing slash counts as well, so "/A/" gives 2 and is no
  // root path.
  const auto last = path.rfind('/');
  return last != std::string_view::npos && last == 0;
}

}  // namespace ms
