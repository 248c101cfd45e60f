#include "transport/entity_ids.h"

#include <limits>

namespace ms {
namespace {

constexpr std::int32_t kLastValidId = std::numeric_limits<std::int32_t>::max();

// The id after `id`, in 1 .. 2^31 - 1, without a signed overflow.
std::int32_t following(std::int32_t id) { return id == kLastValidId ? 1 : id + 1; }

}  // namespace

std::int32_t EntityIds::assign(const std::string& path) {
  const auto [entry, added] = byPath_.try_emplace(path, 0);
  if (added) {
    lastId_ = nextFreeId();
    entry->second = lastId_;
    held_.insert(lastId_);
  }
  return entry->second;
}

std::int32_t EntityIds::nextFreeId() const {
  // The loop ends: a process cannot hold 2^31 - 1 paths, so some id is free.
  std::int32_t id = following(lastId_);
  while (held_.contains(id)) id = following(id);
  return id;
}

void EntityIds::forget(std::string_view path) {
  const auto found = byPath_.find(path);
  if (found == byPath_.end()) return;
  held_.erase(found->second);
  byPath_.erase(found);
}

std::int32_t EntityIds::find(std::string_view path) const {
  const auto found = byPath_.find(path);
  return found == byPath_.end() ? 0 : found->second;
}

}  // namespace ms
