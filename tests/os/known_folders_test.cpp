/*
 * Checks environment lookups and the folders derived from them. The tests set or clear variables
 * through ScopedEnv objects, whose lifetime bounds the change, so each must stay alive until the
 * lookup it affects has run.
 */
#include "os/known_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scoped_env.h"

using zv::os::environmentValue;
using zv::os::localAppDataFolder;

namespace {

// Going through char8_t makes the path take the bytes as UTF-8; a plain std::string would be read
// in the native narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path pathOf(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

}  // namespace

TEST(KnownFolders, EnvironmentValuesAreUtf8) {
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD";
  {
    zv::test::ScopedEnv value("ZV_TEST_VALUE", text);
    EXPECT_EQ(environmentValue("ZV_TEST_VALUE"), text);
  }
  // An unset variable reads as an empty string.
  EXPECT_EQ(environmentValue("ZV_TEST_VALUE"), "");
}

TEST(KnownFolders, LocalAppDataIsTheVariableWithoutTrailingSeparators) {
  struct Case {
    std::string value;
    std::string expected;
  };
#ifdef _WIN32
  const Case cases[] = {{"C:\\Users\\a\\AppData\\Local\\", "C:\\Users\\a\\AppData\\Local"},
                        {"D:/data//", "D:/data"},
                        {"C:\\", "C:\\"}};
#else
  // The root keeps its separator, since stripping it from "/" would leave an empty path.
  const Case cases[] = {{"/home/a/appdata/", "/home/a/appdata"}, {"/data//", "/data"}, {"/", "/"}};
#endif
  for (const auto& c : cases) {
    zv::test::ScopedEnv appData("LOCALAPPDATA", c.value);
    EXPECT_EQ(localAppDataFolder(), c.expected) << c.value;
  }
}

TEST(KnownFolders, WithoutTheVariableLocalAppDataIsTheUsersFolder) {
  zv::test::ScopedEnv appData("LOCALAPPDATA", std::nullopt);
#ifdef _WIN32
  EXPECT_TRUE(localAppDataFolder().ends_with("\\AppData\\Local")) << localAppDataFolder();
#else
  {
    // LOCALAPPDATA is unset here, so XDG_DATA_HOME is used as it stands, with nothing appended.
    zv::test::ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
    EXPECT_EQ(localAppDataFolder(), "/xdg/data");
  }
  zv::test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  zv::test::ScopedEnv home("HOME", "/home/zv");
  EXPECT_EQ(localAppDataFolder(), "/home/zv/.local/share");
#endif
}

TEST(KnownFolders, TemporaryFoldersAreNewAndEmpty) {
  const std::string first = zv::os::makeTemporaryFolder("zvtest-made-");
  const std::string second = zv::os::makeTemporaryFolder("zvtest-made-");
  ASSERT_FALSE(first.empty() || second.empty());
  EXPECT_NE(first, second);
  for (const auto& folder : {first, second}) {
    EXPECT_TRUE(std::filesystem::is_empty(pathOf(folder))) << folder;
    EXPECT_TRUE(pathOf(folder).filename().u8string().starts_with(u8"zvtest-made-")) << folder;
    // Appending an empty path ends both sides with a separator, so they compare equal whether or
    // not the system's temporary path came with one.
    EXPECT_EQ(pathOf(folder).parent_path() / "", std::filesystem::temp_directory_path() / "") << folder;
    std::filesystem::remove_all(pathOf(folder));
  }
}
