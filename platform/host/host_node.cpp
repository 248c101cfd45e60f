/*
 * Holds a node's identity, name, parameters, container and per-application bytes, and counts
 * changes in one counter for each of 32 flag bits. Writing the name, a parameter or a container
 * value raises dirtyData even when the new value equals the old. Writing unique data raises
 * nothing, so data kept on a node does not make the node look changed.
 */
#include "host_node.h"

#include <atomic>

namespace cinema {

namespace {

// A process-wide counter mixed through splitmix64: the values look random, and since the mix is
// a bijection of 64-bit values, distinct counter values give distinct GUIDs.
uint64_t freshGuid() {
  static std::atomic<uint64_t> counter{0};
  for (;;) {
    // fetch_add gives every caller a different number; relaxed order is enough because no other
    // data depends on it.
    uint64_t z = counter.fetch_add(1, std::memory_order_relaxed) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    if (z != 0) return z;  // 0 means "draw one"; never hand it out
  }
}

}  // namespace

HostNode::HostNode(int32_t type, String name, uint64_t guid)
    : type_(type), name_(std::move(name)), guid_(guid != 0 ? guid : freshGuid()) {}

void HostNode::setName(const String& name) {
  name_ = name;
  raiseDirty(dirtyData);
}

bool HostNode::parameter(int32_t id, GeData& out) const {
  const auto found = parameters_.find(id);
  // `out` keeps its old content here; the overload below relies on that to return a default GeData
  // for an unset id.
  if (found == parameters_.end()) return false;
  out = found->second;
  return true;
}

GeData HostNode::parameter(int32_t id) const {
  GeData value;
  parameter(id, value);
  return value;
}

void HostNode::setParameter(int32_t id, const GeData& value) {
  parameters_[id] = value;
  raiseDirty(dirtyData);
}

void HostNode::setContainerValue(int32_t id, const GeData& value) {
  if (!container_) container_.emplace();
  (*container_)[id] = value;
  raiseDirty(dirtyData);
}

std::optional<std::string> HostNode::uniqueData(int32_t applicationId) const {
  const auto found = uniqueData_.find(applicationId);
  if (found == uniqueData_.end()) return std::nullopt;
  return found->second;
}

void HostNode::setUniqueData(int32_t applicationId, std::string bytes) {
  uniqueData_[applicationId] = std::move(bytes);
}

uint32_t HostNode::dirtyCount(uint32_t mask) const {
  uint32_t sum = 0;
  for (int bit = 0; bit < 32; ++bit) {
    // With counts of 2 at bit 0 and 3 at bit 2, mask 5 gives 5. One raise with both flags adds 2
    // to that sum.
    if (mask & (uint32_t{1} << bit)) sum += dirtyCounts_[bit];
  }
  return sum;
}

void HostNode::raiseDirty(uint32_t flags) {
  for (int bit = 0; bit < 32; ++bit) {
    if (flags & (uint32_t{1} << bit)) ++dirtyCounts_[bit];
  }
}

}  // namespace cinema
