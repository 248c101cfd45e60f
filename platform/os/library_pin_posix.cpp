#include "library_pin.h"

#include <dlfcn.h>

namespace zv::os {

bool pinLibraryHolding(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
  // RTLD_NOLOAD finds the library already loaded; RTLD_NODELETE makes every later dlclose keep it.
  // The reference this takes is never given back.
  return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

}  // namespace zv::os
