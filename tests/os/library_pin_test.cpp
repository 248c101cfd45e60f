#include "os/library_pin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Whether the probe library is in memory; never loads it.
bool probeLoaded() {
  void* handle = dlopen(ZV_PIN_PROBE_PATH, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST(LibraryPin, APinnedLibraryStaysLoadedAfterItsLastUnload) {
  // Unpinned, the last unload removes it.
  void* handle = dlopen(ZV_PIN_PROBE_PATH, RTLD_NOW);
  ASSERT_NE(handle, nullptr) << dlerror();
  dlclose(handle);
  ASSERT_FALSE(probeLoaded());

  handle = dlopen(ZV_PIN_PROBE_PATH, RTLD_NOW);
  ASSERT_NE(handle, nullptr) << dlerror();
  void* probe = dlsym(handle, "zvPinProbe");
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(zv::os::pinLibraryHolding(probe));
  dlclose(handle);
  EXPECT_TRUE(probeLoaded());
}

TEST(LibraryPin, AnAddressOutsideEveryLibraryPinsNothing) {
  int onTheStack = 0;
  EXPECT_FALSE(zv::os::pinLibraryHolding(&onTheStack));
}

}  // namespace
