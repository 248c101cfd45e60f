/*
 * Exports small scenes with exportPackage and opens the resulting zip archive to check what was
 * shipped. The fixture supplies a temporary folder, an engine and a console capture; a test loads
 * the engine, often through fillPropertyScene, alters the scene or the folder around the target,
 * exports, and queries the map that readArchive returns. Problems show up in the return value or
 * in console messages, since some, such as a missing thumbnail, are reported while the export
 * still succeeds.
 */
#include "package/package_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "os/console.h"
#include "util/string_utils.h"
#include "temp_dir.h"
#include "engine/zv_material.h"
#include "engine/zv_sync.h"
#include "zvmesh_reader.h"

using namespace Zv;
namespace fs = std::filesystem;
using zv::test::TempDir;

namespace {

struct Entry {
  std::string content;
  uint16_t method = 0;
  zip_int64_t index = 0;  // the place in the archive's directory
};

// Reads the whole archive into memory, keyed by entry name. ZIP_CHECKCONS makes libzip refuse an
// archive whose structure is inconsistent; a failed open gives an empty map, on which a later at()
// throws and count() gives 0. The map sorts by name, so the order inside the archive survives just
// in Entry::index.
std::map<std::string, Entry> readArchive(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) return {};
  std::map<std::string, Entry> entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, i, 0, &stat);
    // The string gets its full uncompressed size first, because zip_fread writes straight into it;
    // a folder entry such as "textures/" has size 0.
    Entry entry{std::string(stat.size, '\0'), stat.comp_method, i};
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    zip_fread(file, entry.content.data(), stat.size);
    zip_fclose(file);
    entries[stat.name] = entry;
  }
  zip_close(archive);
  return entries;
}

std::u16string wide(const std::string& text) { return utf8ToWide(text); }

void setText(ZvMaterial& material, std::u16string_view name, const std::u16string& text) {
  // The length includes the terminating zero: u"abc" is passed as 4 units.
  material.setString(name, text.c_str(), text.size() + 1);
}

class PackageWriterTest : public testing::Test {
 protected:
  // Two property materials with textures, two instances, and a mesh no instance uses.
  void fillPropertyScene() {
    engine_.materialVersion = ZvSync::propertyMaterials;
    auto& bundle = engine_.bundle();
    auto wood = bundle.addZvMaterial(u"Wood");
    setText(*wood, u"map", wide(dir_.write("tex/wood.png", "wood-pixels")));
    // Nothing is written at this path: the export has to succeed without the file, and gone.png is
    // not among the expected entries.
    setText(*wood, u"missing map", wide(dir_ / "tex/gone.png"));
    wood->setFloat(u"Roughness", 0.5f);
    auto steel = bundle.addZvMaterial(u"Steel");
    setText(*steel, u"map", wide(dir_.write("other/steel.png", "steel-pixels")));
    bundle.addMesh(u"Box", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {}, {0, 1, 2});
    // One vertex and no indices, so it adds no triangle to the count yet still has to appear in
    // the mesh file.
    bundle.addMesh(u"Spare", {1, 1, 1}, {}, {0, 0}, {}, {});
    bundle.addInstance(u"Box", u"Wood", identityMatrix, u"Box1");
    bundle.addInstance(u"Box", u"Steel", identityMatrix, u"Box2");
  }

  TempDir dir_;
  ZvSync engine_;
  zv::os::ConsoleCapture console_;
};

}  // namespace

TEST_F(PackageWriterTest, PropertyMaterialPackageHoldsEveryEntryStored) {
  fillPropertyScene();
  fs::create_directories(dir_ / "out");
  const std::string target = dir_ / "out/scene.zva";
  ASSERT_TRUE(exportPackage(engine_, wide(target)));
  EXPECT_FALSE(fs::exists(dir_ / "out/__zv_export_temp"));
  EXPECT_TRUE(console_.contains("thumbnail path is empty!"));

  const auto entries = readArchive(target);
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries) {
    names.push_back(name);
    EXPECT_EQ(entry.method, ZIP_CM_STORE) << name;
  }
  // The map yields names in sorted order, so this compares the set of entries, not their order in
  // the archive.
  EXPECT_EQ(names, (std::vector<std::string>{"1.zvmesh", "info.json", "textures/", "textures/steel.png",
                                             "textures/wood.png", "zvmaterial.xml"}));
  EXPECT_EQ(entries.at("textures/wood.png").content, "wood-pixels");

  const auto mesh = zv::test::decodeZvmesh(entries.at("1.zvmesh").content);
  EXPECT_EQ(mesh.formatVersion, 11);
  const auto header = nlohmann::json::parse(toUtf8(mesh.header));
  EXPECT_EQ(header["materialVersion"], 2);
  // Box has the indices 0, 1, 2, one triangle, and two instances place it: 1 x 2 = 2.
  EXPECT_EQ(header["triangleCount"], 2);
  ASSERT_EQ(mesh.meshes.size(), 2u);
  EXPECT_EQ(mesh.meshes[1].name, u"Spare");
  ASSERT_EQ(mesh.materials.size(), 2u);
  EXPECT_EQ(mesh.materials[0].name, u"Steel");

  const std::string xml = entries.at("zvmaterial.xml").content;
  // rfind with position 0 can match at the start alone, so a result of 0 means the text begins
  // this way.
  EXPECT_EQ(xml.rfind("<ZvMaterials_2>\r\n<Material_2>\r\n    <id>Steel</id>", 0), 0u) << xml;
  // 16 characters of closing tag plus CR and LF make 18.
  EXPECT_EQ(xml.substr(xml.size() - 18), "</ZvMaterials_2>\r\n");
  EXPECT_EQ(xml.find("\n\n"), std::string::npos);

  const auto info = nlohmann::json::parse(entries.at("info.json").content);
  EXPECT_EQ(info["instanceIdArray"], nlohmann::json({"Box1/Wood", "Box2/Steel"}));
  EXPECT_EQ(info["productID"].get<std::string>().size(), 32u);
  EXPECT_EQ(entries.at("info.json").content.find(' '), std::string::npos);
}

TEST_F(PackageWriterTest, XmlMaterialPackageHasBareXmlAndNoTextures) {
  engine_.addMaterial(u"A", u"<Material><Name>A</Name></Material>\n");
  engine_.addMaterial(u"B", u"<Material><Name>B</Name></Material>\n");
  const std::string target = dir_ / "scene.zva";
  ASSERT_TRUE(exportPackage(engine_, wide(target)));
  const auto entries = readArchive(target);
  // The two texts follow one another with no enclosing root element, and each "\n" has become
  // "\r\n".
  EXPECT_EQ(entries.at("zvmaterial.xml").content,
            "<Material><Name>A</Name></Material>\r\n<Material><Name>B</Name></Material>\r\n");
  EXPECT_TRUE(entries.count("textures/"));
  EXPECT_EQ(entries.count("textures/wood.png"), 0u);
  EXPECT_EQ(nlohmann::json::parse(entries.at("info.json").content).size(), 1u);  // only the product id
}

TEST_F(PackageWriterTest, ALeftoverTempFolderIsNeitherShippedNorDeleted) {
  fillPropertyScene();
  // This folder occupies the first choice of working folder name, so the export has to use another
  // one; the checks below want the user's file untouched and __zv_export_temp_1 gone.
  const std::string userFile = dir_.write("__zv_export_temp/private.txt", "mine");
  const std::string target = dir_ / "scene.zva";
  ASSERT_TRUE(exportPackage(engine_, wide(target)));
  EXPECT_EQ(readArchive(target).count("private.txt"), 0u);
  EXPECT_EQ(zv::test::readFile(userFile), "mine");
  EXPECT_FALSE(fs::exists(dir_ / "__zv_export_temp_1"));
}

// "link/.." is where the link points to, one up, not the folder that holds the link.
TEST_F(PackageWriterTest, TheTempFolderGoesAlsoWhenTheTargetPathClimbs) {
  struct Case {
    std::string target;
    std::string folder;  // where the package lands
  };
  fs::create_directories(dir_ / "sub");
  fs::create_directories(dir_ / "deep/inner");
  fs::create_directory_symlink(dir_ / "deep/inner", dir_ / "link");
  // For link/../out.zva the link leads to deep/inner, and one up from there is deep; dropping
  // "link/.." as plain text would look for the package and its working folder in the top folder
  // instead.
  const Case cases[] = {{"sub/../out.zva", ""}, {"sub/./../sub/out.zva", "sub"}, {"link/../out.zva", "deep"}};
  fillPropertyScene();
  for (const Case& c : cases) {
    ASSERT_TRUE(exportPackage(engine_, wide(dir_ / c.target))) << c.target;
    const fs::path folder = dir_.path() / c.folder;
    EXPECT_TRUE(readArchive((folder / "out.zva").string()).count("1.zvmesh")) << c.target;
    EXPECT_FALSE(fs::exists(folder / "__zv_export_temp")) << c.target;
  }
}

TEST_F(PackageWriterTest, TexturesOfOneNameFromTwoFoldersAreReportedWhenTheyDiffer) {
  fillPropertyScene();
  auto extra = engine_.bundle().addZvMaterial(u"Copy");
  setText(*extra, u"map", wide(dir_.write("again/wood.png", "other-pixels")));
  const std::string target = dir_ / "scene.zva";
  ASSERT_TRUE(exportPackage(engine_, wide(target)));
  bool reported = false;
  for (const auto& line : console_.lines()) reported |= line.text.find("texture name clash") != std::string::npos;
  EXPECT_TRUE(reported);
  // Materials go in name order, so the file of "Copy" comes first and is the one kept.
  EXPECT_EQ(readArchive(target).at("textures/wood.png").content, "other-pixels");
}

TEST_F(PackageWriterTest, FailuresReportAndKeepAnExistingTarget) {
  fillPropertyScene();
  // A folder no one may create anything in, not even root.
  EXPECT_FALSE(exportPackage(engine_, u"/proc/zvbridge-test/scene.zva"));
  EXPECT_TRUE(console_.contains("create texture dir fail!"));

  const std::string target = dir_.write("scene.zva", "the previous package");
  // A folder at this name keeps a file from being opened there, so the export fails at the
  // compress step with the target not yet replaced.
  fs::create_directory(target + ".partial");  // the archive cannot be written
  EXPECT_FALSE(exportPackage(engine_, wide(target)));
  EXPECT_TRUE(console_.contains("compress file fail!"));
  EXPECT_EQ(zv::test::readFile(target), "the previous package");
}

// The icon is zipped with the rest: the archive is written once, its entries in name order (an
// icon added by a second write would come last). One that cannot be copied is left out.
TEST_F(PackageWriterTest, TheThumbnailShipsAsIconInTheOneArchiveWrite) {
  struct Row {
    const char* thumbnail;
    bool shipped;
  };
  const Row rows[] = {{"preview.png", true}, {"no-such.png", false}};
  fillPropertyScene();
  dir_.write("preview.png", "icon-pixels");
  fs::create_directories(dir_ / "out");
  // Both rows write the same target and share one console capture. The second export replaces the
  // first package, so icon.png must vanish from it; the failure message would linger for later
  // rows, so the failing row has to be last.
  for (const Row& row : rows) {
    engine_.thumbnailPath = wide(dir_ / row.thumbnail);
    const std::string target = dir_ / "out/scene.zva";
    ASSERT_TRUE(exportPackage(engine_, wide(target))) << row.thumbnail;
    EXPECT_FALSE(console_.contains("thumbnail path is empty!")) << row.thumbnail;
    EXPECT_EQ(console_.contains("copy thumbnail fail!"), !row.shipped) << row.thumbnail;  // the shipped row first
    const auto entries = readArchive(target);
    ASSERT_EQ(entries.count("icon.png"), row.shipped ? 1u : 0u) << row.thumbnail;
    EXPECT_EQ(entries.size(), row.shipped ? 7u : 6u) << row.thumbnail;
    if (!row.shipped) continue;
    EXPECT_EQ(entries.at("icon.png").content, "icon-pixels");
    EXPECT_EQ(entries.at("icon.png").method, ZIP_CM_STORE);
    EXPECT_EQ(entries.at("icon.png").index, 1);  // after "1.zvmesh", before "info.json"
    EXPECT_EQ(entries.at("zvmaterial.xml").index, 6);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 1);  // the package alone
}

// The archive goes through a large write buffer, and each entry's header is rewritten once its
// data is out: a texture bigger than the buffer, and the entries after it, arrive whole.
TEST_F(PackageWriterTest, ATextureLargerThanTheWriteBufferArrivesWhole) {
  fillPropertyScene();
  std::string pixels(3 << 20, '\0');
  // i * 7 alone repeats every 256 bytes; i / 4099 shifts the pattern by one every 4099 bytes,
  // which makes a lost, repeated or swapped block show. Byte 4099 is 28693 + 1 = 28694, or 22 in
  // its low eight bits.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 7 + i / 4099);
  setText(*engine_.bundle().addZvMaterial(u"Big"), u"map", wide(dir_.write("tex/big.png", pixels)));
  const std::string target = dir_ / "scene.zva";
  ASSERT_TRUE(exportPackage(engine_, wide(target)));
  const auto entries = readArchive(target);
  ASSERT_EQ(entries.size(), 7u);
  // A plain comparison keeps a failure from printing two 3 MiB strings.
  EXPECT_TRUE(entries.at("textures/big.png").content == pixels);
  EXPECT_EQ(entries.at("textures/wood.png").content, "wood-pixels");
  EXPECT_EQ(entries.at("zvmaterial.xml").content.rfind("<ZvMaterials_2>", 0), 0u);
}

TEST_F(PackageWriterTest, InstancesOfReSentObjectsDoNotShip) {
  fillPropertyScene();
  auto stale = engine_.bundle().addInstance(u"Box", u"Wood", identityMatrix, u"Box1");  // Box1 sent again
  // The bundle now holds three instances, two of them Box1/Wood. The one in removedInstances must
  // be left out of both the mesh file and info.json, leaving two.
  engine_.removedInstances.insert(stale.get());
  const std::string target = dir_ / "scene.zva";
  ASSERT_TRUE(exportPackage(engine_, wide(target)));
  const auto entries = readArchive(target);
  EXPECT_EQ(nlohmann::json::parse(entries.at("info.json").content)["instanceIdArray"],
            nlohmann::json({"Box1/Wood", "Box2/Steel"}));
  EXPECT_EQ(zv::test::decodeZvmesh(entries.at("1.zvmesh").content).instances.size(), 2u);
  // A successful export also empties the set, so the marks do not carry over to the next one.
  EXPECT_TRUE(engine_.removedInstances.empty());
}
