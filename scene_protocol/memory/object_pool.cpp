#include "memory/object_pool.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace ms {
namespace {

// Every pool created so far, oldest first. Never destroyed, like the pools themselves.
struct PoolRegistry {
  std::mutex mutex;
  std::vector<PoolBase*> pools;
};

PoolRegistry& registry() {
  static PoolRegistry* instance = [] {
    auto* created = new PoolRegistry;
    // Statics built after this point are destroyed before the pools close and release into open
    // pools; older ones are destroyed after and find the pools closed. Either way nothing leaks
    // and nothing touches freed memory.
    std::atexit(shutdownPools);
    return created;
  }();
  return *instance;
}

}  // namespace

PoolBase::PoolBase() {
  PoolRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  r.pools.push_back(this);
}

void shutdownPools() {
  std::vector<PoolBase*> pools;
  {
    PoolRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    pools = r.pools;
  }
  for (auto it = pools.rbegin(); it != pools.rend(); ++it) (*it)->shutdown();
}

}  // namespace ms
