// The main of the Windows test program: as tests/support/test_main.cpp does on Linux, it gives the
// process a local application data folder of its own in a fresh temporary folder, which helper
// processes inherit. The registry is the system's; the tests keep to keys of their own.
#include <gtest/gtest.h>

#include "scoped_env.h"
#include "temp_dir.h"

int main(int argc, char** argv) {
  zv::test::TempDir home;
  zv::test::ScopedEnv appData("LOCALAPPDATA", home / "appdata");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
