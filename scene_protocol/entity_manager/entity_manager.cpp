#include "entity_manager/entity_manager.h"

#include "entities/transform.h"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <functional>
#include <utility>

namespace ms {

// Where one manager's checksum jobs are started and waited for. A thread waits only for the
// tasks of the arena it is in, and jobs are started on one thread (the adapter's) and waited for
// on another (the sender's task): in one arena the waiting thread runs a job no worker has taken,
// so a single processor, or a cap on the scheduler's threads, cannot leave it waiting for good.
class ChecksumArena {
 public:
  tbb::task_arena arena;
};

// One job on the oneTBB scheduler, in its manager's arena. A thread that waits for it helps run
// it, so an `add` called from inside a parallel loop cannot starve its own job either.
class ChecksumTask {
 public:
  ChecksumTask(tbb::task_arena& arena, std::function<void()> job) : arena_(arena) {
    arena_.execute([&] { group_.run(std::move(job)); });
  }
  void wait() {
    arena_.execute([this] { group_.wait(); });
  }

 private:
  tbb::task_arena& arena_;
  tbb::task_group group_;
};

namespace {

// Only transforms and their kinds carry the sender's sort key.
void setOrder(Entity& entity, std::int32_t order) {
  if (auto* transform = dynamic_cast<Transform*>(&entity)) transform->order = order;
}

// The job of a path seen before: a geometry change sends the whole entity (and stores both
// checksums), else a transform change sends the transform alone.
void compareChecksums(EntityManagerRecord& record, const Entity& entity, bool markAllChanged) {
  const std::uint64_t t = entity.transformChecksum();
  const std::uint64_t g = entity.geometryChecksum();
  if (g != record.lastGeometryChecksum) {
    record.geometryChanged = true;
    record.lastTransformChecksum = t;
    record.lastGeometryChecksum = g;
  } else if (markAllChanged) {
    record.geometryChanged = true;
  } else if (t != record.lastTransformChecksum) {
    record.transformChanged = true;
    record.lastTransformChecksum = t;
  }
}

// The job of a new path: the checksums later adds compare with.
void storeChecksums(EntityManagerRecord& record, const Entity& entity) {
  record.lastTransformChecksum = entity.transformChecksum();
  record.lastGeometryChecksum = entity.geometryChecksum();
}

}  // namespace

EntityManager::EntityManager() : checksumArena(std::make_unique<ChecksumArena>()) {}

EntityManager::~EntityManager() { waitAll(); }

void EntityManager::waitFor(Record& record) {
  if (!record.checksumTask) return;
  record.checksumTask->wait();
  record.checksumTask.reset();
}

bool EntityManager::takeEntity(Record& record, const EntityPtr& entity) {
  const bool isNew = !record.entity;
  if (isNew) record.order = ++orderCounter;
  record.entity = entity;
  setOrder(*entity, record.order);
  return isNew;
}

void EntityManager::add(const EntityPtr& entity) {
  if (entity->isGeometry()) {
    addAsync(entity);
    return;
  }
  Record& record = findOrCreate(entity->path);
  record.seen = true;
  waitFor(record);
  const bool isNew = takeEntity(record, entity);
  const std::uint64_t t = entity->transformChecksum();
  if (isNew || t != record.lastTransformChecksum) {
    record.lastTransformChecksum = t;
    record.transformChanged = true;
  } else if (markAllChanged) {
    record.transformChanged = true;
  }
  record.lastGeometryChecksum = 0;
  record.geometryChanged = false;
}

void EntityManager::addAsync(const EntityPtr& entity) {
  Record& record = findOrCreate(entity->path);
  record.seen = true;
  waitFor(record);
  std::function<void()> job;
  if (takeEntity(record, entity)) {
    record.geometryChanged = true;
    job = [&record, entity] { storeChecksums(record, *entity); };
  } else {
    job = [&record, entity, markAll = markAllChanged] { compareChecksums(record, *entity, markAll); };
  }
  record.checksumTask = std::make_shared<ChecksumTask>(checksumArena->arena, std::move(job));
}

void EntityManager::touch(std::string_view path) {
  auto found = records.find(path);
  if (found != records.end()) found->second.seen = true;
}

void EntityManager::eraseUnseen() {
  for (auto it = records.begin(); it != records.end();) {
    Record& record = it->second;
    if (record.seen) {
      ++it;
      continue;
    }
    waitFor(record);
    deleted.append(record.entity->identifier());
    it = records.erase(it);
  }
}

bool EntityManager::eraseByPath(std::string_view path) {
  auto found = records.find(path);
  if (found == records.end()) return false;
  waitFor(found->second);
  records.erase(found);
  deleted.append({std::string(path), -1});
  return true;
}

void EntityManager::clear() {
  waitAll();
  records.clear();
  deleted.clear();
}

std::vector<Identifier> EntityManager::takeAll() {
  waitAll();
  for (const auto& [path, record] : records) deleted.append(record.entity->identifier());
  records.clear();
  std::vector<Identifier> all = deleted.list();
  deleted.clear();
  return all;
}

void EntityManager::markDeleted(const std::vector<Identifier>& identifiers) {
  for (const Identifier& identifier : identifiers)
    if (!records.contains(identifier.path)) deleted.append(identifier);
}

void EntityManager::clearDirtyFlags() {
  waitAll();
  for (auto& [path, record] : records) {
    record.transformChanged = false;
    record.geometryChanged = false;
    record.seen = false;
  }
  deleted.clear();
}

std::vector<EntityPtr> EntityManager::collectDirtyTransforms() {
  waitAll();
  std::vector<EntityPtr> list;
  for (auto& [path, record] : records) {
    if (!record.transformChanged) continue;
    if (!record.entity->isGeometry()) {
      list.push_back(record.entity);
      continue;
    }
    // Every geometry kind is a Transform; the qualified call copies only that part into a
    // pooled Transform that owns its property payloads.
    list.push_back(static_cast<const Transform&>(*record.entity).Transform::clone(true));
  }
  return list;
}

std::vector<EntityPtr> EntityManager::collectDirtyGeometries() {
  waitAll();
  std::vector<EntityPtr> list;
  for (auto& [path, record] : records)
    if (record.geometryChanged) list.push_back(record.entity);
  return list;
}

std::vector<EntityPtr> EntityManager::collectAll() {
  waitAll();
  std::vector<EntityPtr> list;
  list.reserve(records.size());
  for (auto& [path, record] : records) list.push_back(record.entity);
  return list;
}

void EntityManager::waitAll() {
  for (auto& [path, record] : records) waitFor(record);
}

}  // namespace ms
