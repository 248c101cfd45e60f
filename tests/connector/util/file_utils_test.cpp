/*
 * Runs the file helpers on real files in a temporary folder and checks both their boolean result
 * and what is on the disk afterwards. The helpers take UTF-16 paths, so each path passes through
 * wide first. Failures are expected as false, and several tests also check that a refused call
 * left nothing behind or removed nothing. The archive test reads the result back with libzip
 * instead of relying on the return value.
 */
#include "util/file_utils.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <map>

#include "util/string_utils.h"
#include "temp_dir.h"

using namespace Zv;
namespace fs = std::filesystem;
using zv::test::TempDir;

namespace {

std::u16string wide(const std::string& path) { return utf8ToWide(path); }

}  // namespace

TEST(FileUtils, FileExistsOnlyForReadableFiles) {
  TempDir dir;
  EXPECT_TRUE(fileExists(wide(dir.write("a.txt", "x"))));
  EXPECT_FALSE(fileExists(wide(dir.str())));
  EXPECT_FALSE(fileExists(wide(dir / "missing.txt")));
}

TEST(FileUtils, CreateDirectoriesMakesEveryLevelAndIsRepeatable) {
  TempDir dir;
  const std::u16string path = wide(dir / "x/y");
  EXPECT_TRUE(createDirectories(path));
  EXPECT_TRUE(fs::is_directory(dir / "x") && fs::is_directory(dir / "x/y"));
  // A trailing separator adds no further level, and an empty path leaves nothing to create, so
  // both count as success.
  EXPECT_TRUE(createDirectories(path + u"/"));
  EXPECT_TRUE(createDirectories(u""));
  dir.write("file", "x");
  // A plain file stands where a parent folder is needed, so the call fails.
  EXPECT_FALSE(createDirectories(wide(dir / "file/sub")));
}

TEST(FileUtils, CopyFileCopiesEveryByteAndReportsFailures) {
  TempDir dir;
  std::string content(200000, '\0');
  // Since 7 is odd, i * 7 runs through all 256 byte values, including NUL and line ends, so a copy
  // that treats the data as text would differ.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  const std::string source = dir.write("source.bin", content);
  EXPECT_TRUE(copyFile(wide(source), wide(dir / "copy.bin")));
  EXPECT_EQ(zv::test::readFile(dir / "copy.bin"), content);

  // Copying zero bytes must still succeed and create the target.
  EXPECT_TRUE(copyFile(wide(dir.write("empty", "")), wide(dir / "empty.copy")));
  EXPECT_TRUE(fs::exists(dir / "empty.copy"));

  EXPECT_FALSE(copyFile(wide(dir / "missing"), wide(dir / "out")));
  EXPECT_FALSE(copyFile(wide(source), wide(dir / "no-folder/out")));
  // A device that is always full: the write fails although both streams open.
  if (fs::exists("/dev/full")) {
    // Output is often buffered, so this error may surface only when the data is flushed; the copy
    // has to check for it then too.
    EXPECT_FALSE(copyFile(wide(source), u"/dev/full"));
  }
}

TEST(FileUtils, CopyFileToFolderKeepsTheNameAndRefusesMissingInputs) {
  TempDir dir;
  const std::string source = dir.write("in/b.png", "png");
  fs::create_directory(dir / "out");
  EXPECT_TRUE(copyFileToFolder(wide(source), wide(dir / "out")));
  EXPECT_EQ(zv::test::readFile(dir / "out/b.png"), "png");

  EXPECT_FALSE(copyFileToFolder(wide(dir / "in/missing.png"), wide(dir / "out")));
  EXPECT_FALSE(fs::exists(dir / "out/missing.png"));
  // A missing target folder is neither created nor taken as the name of the copy.
  EXPECT_FALSE(copyFileToFolder(wide(source), wide(dir / "not-there")));
  EXPECT_FALSE(fs::exists(dir / "not-there"));
}

TEST(FileUtils, DeleteFolderRemovesContentsButNeverFollowsLinksOut) {
  TempDir dir;
  const std::string outside = dir.write("outside/keep.txt", "keep");
  dir.write("cache/sub/a.txt", "a");
  // The link lies inside the folder to delete but points to its sibling: the link itself must go
  // while keep.txt stays.
  fs::create_directory_symlink(dir / "outside", dir / "cache/link");
  EXPECT_TRUE(deleteFolder(wide(dir / "cache")));
  EXPECT_FALSE(fs::exists(dir / "cache"));
  EXPECT_EQ(zv::test::readFile(outside), "keep");
  // The folder is already gone, and that is reported as false, not as success.
  EXPECT_FALSE(deleteFolder(wide(dir / "cache")));
}

TEST(FileUtils, DeleteFolderRefusesDangerousPaths) {
  TempDir dir;
  dir.write("victim/a.txt", "a");
  fs::create_directory(dir / "other");
  // The last path leads to an existing folder, so it is the ".." in it that gets it refused.
  for (const std::u16string& path : {std::u16string(u""), std::u16string(u"/"), wide(dir / "other/../victim")}) {
    EXPECT_FALSE(deleteFolder(path)) << toUtf8(path);
  }
  EXPECT_TRUE(fs::exists(dir / "victim/a.txt"));
}

TEST(FileUtils, ZipFolderStoresRelativeEntriesUncompressed) {
  TempDir dir;
  dir.write("package/1.zvmesh", std::string(5000, 'm'));
  dir.write("package/textures/a.png", "png-bytes");
  fs::create_directories(dir / "package/empty");
  const std::string archivePath = dir / "out.zva";
  // The old content is no valid archive, so zipFolder has to replace the file, not open it and add
  // to it.
  dir.write("out.zva", "an older archive");
  ASSERT_TRUE(zipFolder(wide(dir / "package"), wide(archivePath)));

  int error = 0;
  zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  std::map<std::string, std::string> entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(archive, i, 0, &stat), 0);
    EXPECT_EQ(stat.comp_method, ZIP_CM_STORE) << stat.name;
    // The buffer gets the entry's uncompressed size, so one read must deliver all of it.
    std::string content(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(zip_fread(file, content.data(), content.size()), static_cast<zip_int64_t>(stat.size));
    zip_fclose(file);
    entries[stat.name] = content;
  }
  zip_close(archive);
  // Names start below the package folder, without "package/". Folders have their own entries
  // ending in '/', which keeps the empty one. Comparing maps makes the order in the archive
  // irrelevant.
  const std::map<std::string, std::string> expected = {
      {"1.zvmesh", std::string(5000, 'm')}, {"empty/", ""}, {"textures/", ""}, {"textures/a.png", "png-bytes"}};
  EXPECT_EQ(entries, expected);
}

TEST(FileUtils, ZipFolderFailsForAMissingFolderOrUnwritableTarget) {
  TempDir dir;
  dir.write("package/a.txt", "a");
  EXPECT_FALSE(zipFolder(wide(dir / "missing"), wide(dir / "out.zva")));
  EXPECT_FALSE(zipFolder(wide(dir / "package"), wide(dir / "no-folder/out.zva")));
}
