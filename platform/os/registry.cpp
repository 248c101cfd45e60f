#include "registry.h"

#include <atomic>

#include "known_folders.h"

namespace zv::os {
namespace {

std::atomic<RegistryStore*> installedRegistry{nullptr};

}  // namespace

RegistryStore& registry() {
  static FileRegistry defaultStore;
  RegistryStore* current = installedRegistry.load(std::memory_order_acquire);
  return current ? *current : defaultStore;
}

void setRegistry(RegistryStore* replacement) { installedRegistry.store(replacement, std::memory_order_release); }

std::string defaultRegistryPath() {
  std::string path = environmentValue("ZV_REGISTRY_FILE");
  if (!path.empty()) return path;
  std::string config = environmentValue("XDG_CONFIG_HOME");
  if (config.empty()) config = environmentValue("HOME") + "/.config";
  return config + "/zvbridge/registry.json";
}

}  // namespace zv::os
