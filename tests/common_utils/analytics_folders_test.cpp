/*
 * Checks the folder helpers against real temporary directories: creating nested folders, telling
 * folders, files and missing paths apart, and finding the local app data folder. Paths are built
 * as UTF-8 and widened, because the helpers take UTF-16.
 */
#include "analytics_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scoped_env.h"
#include "util/string_utils.h"
#include "temp_dir.h"

namespace Zv {
namespace {

namespace fs = std::filesystem;
using zv::test::TempDir;

std::u16string wide(const std::string& path) { return utf8ToWide(path); }

TEST(MakeDirectories, CreatesEveryMissingLevelAndAcceptsExistingFolders) {
  TempDir dir;
  EXPECT_TRUE(makeDirectories(wide(dir / "a/b/c")));
  EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c"));
  EXPECT_TRUE(makeDirectories(wide(dir / "a/b/c"))) << "a second call finds everything there";
  EXPECT_TRUE(makeDirectories(wide(dir / "a/b/c/"))) << "a trailing separator";
}

// With "a/file" a plain file, neither "a/file/b" nor "a/file" itself can become a folder, so an
// existing last level counts as success only if it is a folder.
TEST(MakeDirectories, FailsWhereAFileStandsInPlaceOfAFolder) {
  TempDir dir;
  dir.write("a/file", "x");
  EXPECT_FALSE(makeDirectories(wide(dir / "a/file/b"))) << "an intermediate level";
  EXPECT_FALSE(makeDirectories(wide(dir / "a/file"))) << "the last level";
  EXPECT_FALSE(fs::exists(dir.path() / "a/file/b"));
}

TEST(FolderTests, TellFoldersFilesAndMissingPathsApart) {
  TempDir dir;
  const std::string file = dir.write("data/cid.dat", "ABC");
  EXPECT_TRUE(isDirectory(wide(dir / "data")));
  EXPECT_FALSE(isDirectory(wide(file)));
  EXPECT_FALSE(isDirectory(wide(dir / "missing")));
  EXPECT_TRUE(canOpenFile(wide(file)));
  EXPECT_FALSE(canOpenFile(wide(dir / "data"))) << "a folder is not a file to read";
  EXPECT_FALSE(canOpenFile(wide(dir / "missing")));
}

TEST(LocalAppDataPath, IsTheConfiguredFolderWithoutTrailingSeparator) {
  TempDir dir;
  // The slash is added here on purpose; the expected path lacks it, so callers can append "/name"
  // without doubling the separator.
  zv::test::ScopedEnv appData("LOCALAPPDATA", dir.str() + "/");
  EXPECT_EQ(localAppDataPath(), wide(dir.str()));
}

}  // namespace
}  // namespace Zv
