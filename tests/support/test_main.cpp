// The main of every test program: before any test runs, the process gets user folders and a
// registry store of its own in a fresh temporary folder, so no test touches the files of the user
// who runs it, and parallel test processes never share them. Tests that need other values set
// them themselves; helper processes the tests start inherit them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zvtest-home-XXXXXX").string();
  const bool haveHome = mkdtemp(pattern.data()) != nullptr;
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
