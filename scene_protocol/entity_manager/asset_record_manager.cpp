/*
 * Each update compares an asset's checksum with the one its record last stored and leaves a
 * changed mark. That mark stays through further updates until clearDirtyFlags resets it, so
 * collectChanged gives the same assets again after a failed send.
 */
#include "entity_manager/asset_record_manager.h"

namespace ms {

bool AssetRecordManager::update(const AssetPtr& asset) {
  if (!asset) return false;
  AssetRecord* record;
  {
    // Only the insertion is guarded: std::map never moves its nodes, so the record's address stays
    // good after the lock is released.
    std::lock_guard guard(lock);
    record = &records[asset->id];
  }
  record->asset = asset;
  record->seen = true;
  const std::uint64_t checksum = asset->checksum();
  if (checksum != record->lastChecksum) {
    record->lastChecksum = checksum;
    record->changed = true;
  } else if (markAllChanged) {
    record->changed = true;
  }
  return true;
}

bool AssetRecordManager::markChanged(std::int32_t id) {
  auto found = records.find(id);
  if (found == records.end() || found->second.changed) return false;
  found->second.changed = true;
  return true;
}

std::vector<AssetPtr> AssetRecordManager::collectChanged() const {
  std::vector<AssetPtr> list;
  for (const auto& [id, record] : records)
    if (record.changed) list.push_back(record.asset);
  return list;
}

void AssetRecordManager::clearDirtyFlags() {
  for (auto& [id, record] : records) {
    record.changed = false;
    record.seen = false;
  }
}

}  // namespace ms
