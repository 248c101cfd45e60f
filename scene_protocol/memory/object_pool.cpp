#include "memory/object_pool.h"

#include <mutex>
#include <new>

namespace ms {
namespace {

// Every pool created so far, newest first, linked through the pools. Never destroyed, like the
// pools themselves.
struct PoolRegistry {
  std::mutex mutex;
  PoolBase* newest = nullptr;
};

PoolRegistry& registry() {
  alignas(PoolRegistry) static unsigned char storage[sizeof(PoolRegistry)];
  static PoolRegistry* instance = [] {
    auto* created = new (storage) PoolRegistry;
    // Statics built after this point are destroyed before the pools close and release into open
    // pools; older ones are destroyed after and find the pools closed. Either way nothing leaks
    // and nothing touches freed memory. A static's destructor rather than std::atexit: it is tied
    // to the module, so it also runs when the module is unloaded (ThreadSanitizer's atexit is not,
    // and called the unloaded code at process exit).
    struct PoolCloser {
      ~PoolCloser() { shutdownPools(); }
    };
    static const PoolCloser closer;
    return created;
  }();
  return *instance;
}

}  // namespace

PoolBase::PoolBase() {
  PoolRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  older_ = r.newest;
  r.newest = this;
}

void shutdownPools() {
  PoolBase* newest = nullptr;
  {
    PoolRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    newest = r.newest;
  }
  // Unlocked: a shutdown may create a pool, which registers itself; links once set never change.
  for (PoolBase* pool = newest; pool != nullptr; pool = pool->older_) pool->shutdown();
}

}  // namespace ms
