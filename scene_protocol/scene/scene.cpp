#include "scene/scene.h"

#include "memory/object_pool.h"
#include "wire/serialization.h"

#include <stdexcept>

namespace ms {
namespace {

// The fewest bytes a record of each list can take, which bounds the counts a reader accepts:
// an asset is its type, name and id; an entity its type, ids, path and at least the transform's
// flag word (plain entities are never read); a constraint its type, path and source count; an
// instance info two strings and a matrix count; a property info two int32, three strings, two
// 8-byte values, a byte block and a fourth string.
constexpr std::uint64_t kMinAssetBytes = 12;
constexpr std::uint64_t kMinEntityBytes = 20;
constexpr std::uint64_t kMinConstraintBytes = 12;
constexpr std::uint64_t kMinInstanceInfoBytes = 12;
constexpr std::uint64_t kMinPropertyInfoBytes = 44;

template <class List>
void requireNoEmptyEntry(const List& list) {
  for (const auto& item : list) {
    if (!item) throw std::invalid_argument("[SceneSync] empty entry in a scene list");
  }
}

template <class List>
std::uint32_t bitIf(const List& list, std::uint32_t bit) {
  return list.empty() ? 0u : bit;
}

// Instance infos and property infos are records of one kind, written by `write`.
template <class List>
void writeRecords(std::ostream& out, const List& list) {
  write(out, mu::wireCount(list.size()));
  for (const auto& item : list) item->write(out);
}

}  // namespace

ScenePtr Scene::create() { return acquire<Scene>(); }

ScenePtr Scene::read(std::istream& in) {
  ScenePtr scene = create();
  scene->deserialize(in);  // on failure `scene` goes back to the pool, cleared
  return scene;
}

std::uint64_t Scene::hash() const {
  std::uint64_t sum = 0;  // wraps modulo 2^64
  for (const auto& asset : assets) sum += asset->hash();
  for (const auto& entity : entities) sum += entity->sampleChecksum();
  for (const auto& entity : extraEntities) sum += entity->sampleChecksum();
  return sum;
}

void Scene::serialize(std::ostream& out) {
  requireNoEmptyEntry(assets);
  requireNoEmptyEntry(entities);
  requireNoEmptyEntry(constraints);
  requireNoEmptyEntry(instanceInfos);
  requireNoEmptyEntry(propertyInfos);
  requireNoEmptyEntry(extraEntities);

  flags = (flags & ~kKnownBits) | kHasSettings | bitIf(assets, kHasAssets) |
          bitIf(entities, kHasEntities) | bitIf(constraints, kHasConstraints) |
          bitIf(instanceInfos, kHasInstanceInfos) | bitIf(propertyInfos, kHasPropertyInfos) |
          bitIf(extraEntities, kHasExtraEntities);
  write(out, hash());
  write(out, flags);

  write(out, settings.coordinateSystem);
  write(out, settings.scaleFactor);
  if (flags & kHasAssets) writeList(out, assets);
  if (flags & kHasEntities) writeList(out, entities);
  if (flags & kHasConstraints) writeList(out, constraints);
  if (flags & kHasInstanceInfos) writeRecords(out, instanceInfos);
  if (flags & kHasExtraEntities) writeList(out, extraEntities);  // bit 6 before bit 5
  if (flags & kHasPropertyInfos) writeRecords(out, propertyInfos);
}

void Scene::deserialize(std::istream& in) {
  std::uint64_t storedHash = 0;
  ms::read(in, storedHash);
  ms::read(in, flags);

  if (flags & kHasSettings) {
    ms::read(in, settings.coordinateSystem);
    ms::read(in, settings.scaleFactor);
  }
  const auto makeEntity = [](std::istream& s) { return Entity::create(s); };
  if (flags & kHasAssets) {
    readList(in, assets, [](std::istream& s) { return Asset::create(s); }, kMinAssetBytes);
  }
  if (flags & kHasEntities) readList(in, entities, makeEntity, kMinEntityBytes);
  if (flags & kHasConstraints) {
    // An unknown constraint code fails the read (mu::ReadError) instead of leaving its bytes
    // unread and the rest of the scene out of step.
    readList(in, constraints, [](std::istream& s) { return Constraint::create(s); },
             kMinConstraintBytes);
  }
  if (flags & kHasInstanceInfos) {
    readList(in, instanceInfos, [](std::istream& s) { return InstanceInfo::read(s); },
             kMinInstanceInfoBytes);
  }
  if (flags & kHasExtraEntities) readList(in, extraEntities, makeEntity, kMinEntityBytes);
  if (flags & kHasPropertyInfos) {
    readList(in, propertyInfos, [](std::istream& s) { return PropertyInfo::read(s); },
             kMinPropertyInfoBytes);
  }

  if (hash() != storedHash) throw mu::ReadError("[SceneSync] scene hash doesn't match");
}

void Scene::clear() {
  flags = 0;
  settings = SceneSettings{};
  assets.clear();
  entities.clear();
  constraints.clear();
  instanceInfos.clear();
  propertyInfos.clear();
  extraEntities.clear();
}

}  // namespace ms
