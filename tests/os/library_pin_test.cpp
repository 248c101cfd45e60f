#include "os/library_pin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace {

// Whether the library at `path` is in memory; never loads it.
bool loaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST(LibraryPin, APinnedLibraryStaysLoadedAfterItsLastUnload) {
  // A pinned library stays for the rest of the process, so each run loads a copy of the probe of
  // its own (a file of its own is a library of its own): an earlier run (--gtest_repeat) pinned
  // another.
  const zv::test::TempDir dir;
  const std::string probePath = dir / "pin_probe.so";
  std::filesystem::copy_file(ZV_PIN_PROBE_PATH, probePath);

  // Unpinned, the last unload removes it.
  void* handle = dlopen(probePath.c_str(), RTLD_NOW);
  ASSERT_NE(handle, nullptr) << dlerror();
  dlclose(handle);
  ASSERT_FALSE(loaded(probePath));

  handle = dlopen(probePath.c_str(), RTLD_NOW);
  ASSERT_NE(handle, nullptr) << dlerror();
  void* probe = dlsym(handle, "zvPinProbe");
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(zv::os::pinLibraryHolding(probe));
  dlclose(handle);
  EXPECT_TRUE(loaded(probePath));
}

TEST(LibraryPin, AnAddressOutsideEveryLibraryPinsNothing) {
  int onTheStack = 0;
  EXPECT_FALSE(zv::os::pinLibraryHolding(&onTheStack));
}

}  // namespace
