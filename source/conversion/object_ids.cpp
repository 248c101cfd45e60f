#include "conversion/object_ids.h"

#include <vector>

#include "util/string_utils.h"

namespace Zv {

std::u16string objectId(uint64_t guid) { return toHex16(guid); }

uint64_t originAwareKey(const cinema::HostObject& object) {
  if (object.origin()) return reinterpret_cast<uintptr_t>(&object);
  return object.guid();
}

std::u16string originAwareId(const cinema::HostObject& object) { return toHex16(originAwareKey(object)); }

namespace {

// One step down a cache: splitmix64's finaliser of the key advanced by `step`. For one key,
// different steps give different results (both parts are one-to-one), so siblings never share a
// key.
uint64_t keyStep(uint64_t key, uint64_t step) {
  uint64_t z = key + (step + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t siblingPosition(const cinema::HostObject& object) {
  uint64_t position = 0;
  for (const cinema::HostObject* before = object.previous(); before; before = before->previous()) ++position;
  return position;
}

}  // namespace

uint64_t cacheStableKey(const cinema::HostObject& object) {
  const cinema::HostObject* generator = object.cacheParent();
  if (!generator) return object.guid();
  std::vector<uint64_t> positions;  // from the object up to, not including, the cache's root
  const cinema::HostObject* root = &object;
  for (; root->parent(); root = root->parent()) positions.push_back(siblingPosition(*root));
  uint64_t key = keyStep(cacheStableKey(*generator), root == generator->deformCache() ? 1 : 0);
  for (auto position = positions.rbegin(); position != positions.rend(); ++position) key = keyStep(key, *position);
  return key;
}

}  // namespace Zv
