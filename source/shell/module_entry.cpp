// The module's entry, which the host calls for each step of the module's life
// (platform/host/module_entry.h): the host-version check and the resources, then PluginStart,
// PluginMessage and PluginEnd.
#include <cstdint>

#include "host_version.h"
#include "module_entry.h"
#include "shell/plugin_main.h"

extern "C" __attribute__((visibility("default"))) int32_t c4d_main(int32_t action, void* p1, void* p2, void* p3) {
  (void)p3;
  switch (action) {
    case cinema::moduleInitSystem: {
      // Each build runs only on the host version it was built for: the interfaces differ.
      if (p2 != nullptr) *static_cast<int32_t*>(p2) = cinema::hostVersion;
      if (p1 == nullptr || *static_cast<const int32_t*>(p1) != cinema::hostVersion) return 0;
      return Zv::PluginMessage(Zv::systemInitMessage, nullptr) ? 1 : 0;
    }
    case cinema::moduleStart:
      return Zv::PluginStart() ? 1 : 0;
    case cinema::moduleMessage:
      if (p1 == nullptr) return 0;
      return Zv::PluginMessage(*static_cast<const int32_t*>(p1), p2) ? 1 : 0;
    case cinema::moduleEnd:
      Zv::PluginEnd();
      return 1;
    default:
      return 0;
  }
}
