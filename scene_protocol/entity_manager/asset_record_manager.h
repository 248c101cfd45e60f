// `ms::AssetRecordManager`: tracks the assets of the scene (in this system, materials) by id,
// with one content checksum each, so that a batch carries only the assets that changed since
// the last successful send. Records come out in ascending id order.
//
// Threads: `update` may be called from several threads for different ids; the other operations
// run on one thread at a time and not while an `update` runs.
#pragma once

#include "assets/asset.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace ms {

struct AssetRecord {
  AssetPtr asset;
  std::uint64_t lastChecksum = 0;
  bool changed = false;
  bool seen = false;
};

class AssetRecordManager {
 public:
  // Records `asset` under its id; it counts as changed when its checksum differs from the one
  // last stored (or always, with markAllChanged). An empty pointer changes nothing: false.
  bool update(const AssetPtr& asset);
  // Marks the record of `id` changed; false when there is none or it was changed already.
  bool markChanged(std::int32_t id);
  std::vector<AssetPtr> collectChanged() const;
  // After a successful send: every record unchanged and unseen.
  void clearDirtyFlags();
  void setMarkAllChanged(bool value) { markAllChanged = value; }

 private:
  bool markAllChanged = false;
  std::map<std::int32_t, AssetRecord> records;
  std::mutex lock;  // guards insertion of records
};

}  // namespace ms
