// The main of every test program: before any test runs, the process gets user folders and a
// registry store of its own in a fresh temporary folder, so no test touches the files of the user
// who runs it, and parallel test processes never share them. Tests that need other values set
// them themselves; helper processes the tests start inherit them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  // A death test's child is this program run again: it inherits its parent's folders through the
  // environment and ends without returning here, so a folder of its own would be left behind.
  const bool deathTestChild = std::any_of(argv + 1, argv + argc, [](std::string_view argument) {
    return argument.starts_with("--gtest_internal_run_death_test");
  });
  std::string pattern = (std::filesystem::temp_directory_path() / "zvtest-home-XXXXXX").string();
  const bool haveHome = !deathTestChild && mkdtemp(pattern.data()) != nullptr;
  const std::filesystem::path home = pattern;
  if (haveHome) {
    setenv("LOCALAPPDATA", (home / "appdata").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("ZV_REGISTRY_FILE", (home / "registry.json").c_str(), 1);
  }
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (haveHome) {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  return result;
}
