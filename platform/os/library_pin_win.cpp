/*
 * One system call both finds and pins the module, taking the pointer as an address, not a name.
 */
#include "library_pin.h"

#include <windows.h>

namespace zv::os {

bool pinLibraryHolding(const void* address) {
  HMODULE module = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            static_cast<LPCWSTR>(address), &module) != 0;
}

}  // namespace zv::os
