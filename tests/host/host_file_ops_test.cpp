/*
 * Exercises the existence, size, folder creation and deletion calls on real files in a temporary
 * folder. Each test builds its own tree, calls the host functions and compares their results,
 * partly through std::filesystem. The second argument of GeFExist() selects folders instead of
 * files, and that of GeFKill() permits deleting a folder with its contents.
 */
#include "host_file_ops.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

using cinema::Filename;
using cinema::String;

namespace {

Filename file(const std::string& path) { return Filename(String(path)); }

}  // namespace

TEST(HostFileOps, TellsFilesFromFoldersAndMeasuresOnlyRegularFiles) {
  zv::test::TempDir dir;
  const std::string scene = dir.write("projects/car.c4d", std::string(1500, 'x'));
  EXPECT_TRUE(cinema::GeFExist(file(scene)));
  EXPECT_FALSE(cinema::GeFExist(file(scene), true));
  EXPECT_TRUE(cinema::GeFExist(file(dir / "projects"), true));
  EXPECT_FALSE(cinema::GeFExist(file(dir / "projects")));
  EXPECT_FALSE(cinema::GeFExist(file(dir / "missing")));
  EXPECT_FALSE(cinema::GeFExist(Filename(), true));

  EXPECT_EQ(cinema::GeGetFileSize(file(scene)), 1500);
  // An empty file has size 0, which must stay distinct from the missing value given for folders
  // and absent files.
  EXPECT_EQ(cinema::GeGetFileSize(file(dir.write("empty.c4d", ""))), 0);
  EXPECT_EQ(cinema::GeGetFileSize(file(dir / "projects")), std::nullopt);
  EXPECT_EQ(cinema::GeGetFileSize(file(dir / "missing.c4d")), std::nullopt);
}

TEST(HostFileOps, CreatesAFolderAndDeletesItWithItsContentsOnlyWhenAskedTo) {
  zv::test::TempDir dir;
  const Filename cache = file(dir / "car.c4d[0F8F]_zvc");
  EXPECT_TRUE(cinema::GeFCreateDir(cache));
  EXPECT_TRUE(cinema::GeFCreateDir(cache));  // already there
  EXPECT_FALSE(cinema::GeFCreateDir(file(dir / "no/parent")));
  dir.write("car.c4d[0F8F]_zvc/textures/wood.png", "png");

  EXPECT_FALSE(cinema::GeFKill(cache));
  EXPECT_TRUE(cinema::GeFExist(cache, true));
  EXPECT_TRUE(cinema::GeFKill(cache, true));
  EXPECT_FALSE(std::filesystem::exists(dir / "car.c4d[0F8F]_zvc"));
  EXPECT_TRUE(cinema::GeFKill(cache, true));  // nothing left to delete
}

TEST(HostFileOps, DeletingALinkToAFolderLeavesTheFolderAndItsContents) {
  zv::test::TempDir dir;
  const std::string precious = dir.write("precious/keep.txt", "keep");
  std::filesystem::create_directory_symlink(dir / "precious", dir / "cache_zvc");
  EXPECT_TRUE(cinema::GeFKill(file(dir / "cache_zvc"), true));
  // symlink_status() looks at the link itself. A plain exists() would follow it, so a link left
  // dangling would look deleted.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "cache_zvc")));
  EXPECT_EQ(zv::test::readFile(precious), "keep");
}
