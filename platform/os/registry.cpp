/*
 * Routes callers to the system's registry store unless one atomic pointer names a replacement.
 */
#include "registry.h"

#include <atomic>

namespace zv::os {
namespace {

std::atomic<RegistryStore*> installedRegistry{nullptr};

}  // namespace

RegistryStore& registry() {
  // Loaded once, so a concurrent setRegistry(nullptr) cannot slip between the test and the
  // dereference.
  RegistryStore* current = installedRegistry.load(std::memory_order_acquire);
  return current ? *current : systemRegistry();
}

void setRegistry(RegistryStore* replacement) { installedRegistry.store(replacement, std::memory_order_release); }

}  // namespace zv::os
