// `ms::EntityManager`: tracks every entity the mesh adapter produced, by path, and decides from
// checksums what the next batch must carry for it:
//
//   new path                    -> the whole entity (geometry) or the entity as a transform
//   geometry checksum changed   -> the whole entity; both checksums are stored
//   only the transform changed  -> a Transform copy of its transform part (geometry), or the
//                                  entity itself (other kinds)
//   nothing changed             -> nothing; with markAllChanged, the whole entity (geometry) or
//                                  the entity as a transform
//
// Every new path takes the next `order` (1 for the first path ever added), which is also written
// into the entity; the sender sorts by it. Geometry checksums run on background tasks; a record's
// job finishes before the record is read or changed again, and every collect waits for all jobs.
// Removed paths are kept as identifiers until `clearDirtyFlags`, for the next delete message.
//
// Threads: `add` may be called from several threads for different paths (never the same path
// twice at once). Everything else runs on one thread at a time and not while an `add` runs.
#pragma once

#include "entity_manager/transform_manager.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ms {

class ChecksumTask;  // a record's background checksum job
class ChecksumArena;  // where one manager's checksum jobs run and are waited for

struct EntityManagerRecord {
  EntityPtr entity;                          // the latest entity given for the path
  std::int32_t order = 0;
  std::uint64_t lastTransformChecksum = 0;
  std::uint64_t lastGeometryChecksum = 0;    // 0 for entities that are not geometry
  bool transformChanged = false;             // only the transform part must be sent
  bool geometryChanged = false;              // the whole entity must be sent
  bool seen = false;                         // added or touched since the flags were cleared
  std::shared_ptr<ChecksumTask> checksumTask;  // the pending job, if any
};

class EntityManager final : public TransformManager<EntityManagerRecord> {
 public:
  EntityManager();
  ~EntityManager();  // waits for every checksum job

  // Geometry goes to `addAsync`; other kinds are compared at once. Either way the entity's
  // `order` is set before the call returns. `entity` must not be empty.
  void add(const EntityPtr& entity) override;
  // Updates the record and starts its checksum job without waiting for it. The entity must not
  // change while the job reads it.
  void addAsync(const EntityPtr& entity);
  // Marks the record of exactly this path as seen, if there is one.
  void touch(std::string_view path) override;
  // Removes every record not seen since the flags were cleared; their identifiers (path and
  // secondaryId) become deleted.
  void eraseUnseen() override;
  // Removes the record of exactly this path and reports it deleted with id -1; false if none.
  bool eraseByPath(std::string_view path);
  // Removes every record and forgets the deleted list; the order numbering goes on.
  void clear() override;
  // Removes every record, as `eraseUnseen` would were none seen, and hands over the whole deleted
  // list, emptied: what an ending engine had sent, or still had to delete.
  std::vector<Identifier> takeAll();
  // Reports these paths deleted, but for those the manager tracks; a path added later is taken
  // out again, as after any removal.
  void markDeleted(const std::vector<Identifier>& identifiers);
  // After a successful send: every record unchanged and unseen, the deleted list empty. Waits
  // for the checksum jobs first, since they write the same flags.
  void clearDirtyFlags();

  // In path order, after every checksum job: the transforms to send (for geometry a new pooled
  // Transform holding the entity's transform part, else the entity), the entities to send whole,
  // and every tracked entity.
  std::vector<EntityPtr> collectDirtyTransforms();
  std::vector<EntityPtr> collectDirtyGeometries();
  std::vector<EntityPtr> collectAll();
  // A copy of the identifiers removed since the last `clearDirtyFlags`, in the order of removal.
  std::vector<Identifier> collectDeleted() const { return deleted.list(); }
  void waitAll();

 private:
  using Record = EntityManagerRecord;

  // Gives the record its entity (and a new path the next order) and the entity the record's
  // order; true when the path is new.
  bool takeEntity(Record& record, const EntityPtr& entity);
  static void waitFor(Record& record);

  std::atomic<std::int32_t> orderCounter = 0;  // new paths may come from several threads
  // Every job is waited for before the manager goes, so none outlives its arena.
  std::unique_ptr<ChecksumArena> checksumArena;
};

}  // namespace ms
