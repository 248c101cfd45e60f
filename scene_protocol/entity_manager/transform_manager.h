// `ms::TransformManager`: the base of the record managers that remember, between syncs, what was
// sent to the scene server, keyed by entity path. It holds the records (ordered byte-wise by
// path, so every list handed out comes in path order), the identifiers removed since the last
// successful send, and the switch that makes every update count as a change.
//
// Threads: `findOrCreate` may run on several threads at once for different paths (it takes
// `lock`); everything else a derived manager does must not overlap with it.
#pragma once

#include "entities/entity.h"
#include "entity_manager/deleted_list.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace ms {

template <class Record>
class TransformManager {
 public:
  virtual void add(const EntityPtr& entity) = 0;
  virtual void touch(std::string_view path) = 0;
  virtual void eraseUnseen() = 0;
  virtual void clear() = 0;
  virtual void setMarkAllChanged(bool value) { markAllChanged = value; }

 protected:
  TransformManager() = default;
  ~TransformManager() = default;  // never deleted through the base, so not virtual
  TransformManager(const TransformManager&) = delete;
  TransformManager& operator=(const TransformManager&) = delete;

  // The record of `path`, created with its default values when there is none. A path added
  // again after it was erased is no longer reported as deleted.
  Record& findOrCreate(const std::string& path) {
    std::lock_guard guard(lock);
    deleted.remove(path);
    return records[path];
  }

  bool markAllChanged = false;
  std::mutex lock;
  DeletedList deleted;  // in the order of removal, one entry per path
  std::map<std::string, Record, std::less<>> records;
};

}  // namespace ms
