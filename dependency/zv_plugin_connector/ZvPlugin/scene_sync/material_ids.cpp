/*
 * Both directions use one map under one lock: the map's size supplies the next id, and finding a
 * name scans the entries.
 */
#include "scene_sync/material_ids.h"

namespace Zv {

std::int32_t MaterialIds::id(std::u16string_view name) {
  std::lock_guard guard(lock_);
  const auto next = static_cast<std::int32_t>(ids_.size());
  return ids_.try_emplace(std::u16string(name), next).first->second;
}

std::u16string MaterialIds::name(std::int32_t id) const {
  std::lock_guard guard(lock_);
  for (const auto& [name, held] : ids_) {
    if (held == id) return name;
  }
  return {};
}

}  // namespace Zv
