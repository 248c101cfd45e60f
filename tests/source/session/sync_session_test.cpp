/*
 * Tests the session object without a renderer: what startSession sets up and undoes, what
 * closeSession deletes and keeps, and how SyncPassScope lends the same object to an export. Tests
 * get a session in two main ways: startWithoutRenderer runs the real start until it fails, while
 * openLiveSession fills the fields by hand. The cache folder of a session lies in the document's
 * folder and is named by the session tag, so many checks look at folders in the temporary
 * directory. Dialogs, commands and the event sink are global and are reset around each test.
 */
#include "session/sync_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "conversion/materials/material_record.h"
#include "host_commands.h"
#include "host_text.h"
#include "host_uuid.h"
#include "message_dialogs.h"
#include "scoped_env.h"
#include "session/connect_error_report.h"
#include "session/session_tag.h"
#include "session/sync_pass_scope.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using cinema::Filename;
using cinema::String;

Filename fileName(const std::string& path) { return Filename(String(path)); }

class SyncSessionTest : public testing::Test {
 protected:
  SyncSessionTest() {
    cinema::dialogLog().clear();
    cinema::hostCommands().clear();
    // 12098 is the command that saves the document. The empty body writes nothing, while the call
    // is still recorded for calls().
    cinema::hostCommands().define(12098, true, [] {});
    Zv::setConnectErrorEventSink([](const std::string&) {});
    document_.SetDocumentPath(fileName(dir_.str()));
    document_.SetDocumentName(fileName("scene.c4d"));
  }
  ~SyncSessionTest() override {
    Zv::setConnectErrorEventSink(nullptr);
    cinema::dialogLog().clear();
    cinema::hostCommands().clear();
  }

  // startSession without an installed renderer: it goes as far as attaching, then fails and
  // closes the session.
  void startWithoutRenderer() {
    std::unordered_map<std::string, std::string> parameters;
    EXPECT_FALSE(session_.startSession(document_, parameters));
    EXPECT_EQ(session_.connector, nullptr);
  }

  // A live session as startSession leaves it, without a renderer.
  void openLiveSession(const std::string& tag) {
    session_.document = &document_;
    session_.documentFolder = document_.GetDocumentPath();
    session_.sessionTag = String(tag);
    session_.cacheFolder = fileName(dir_ / (tag + "_zvc"));
    fs::create_directory(dir_ / (tag + "_zvc"));
    session_.connector = Zv::createConnector();
    // The values from here on differ from what an export pass uses, so a field that is parked or
    // restored wrongly shows up: the pass sets a unit factor of 100.0 against this 2.5, for
    // instance.
    session_.unitFactor = 2.5;
    session_.textureCache["wood"] = "wood.png";
    session_.materialMap["wood[0000]"] = std::make_unique<Zv::conversion::ZvMaterialV1>();
    session_.instancesByObject[7] = {String("cube instance")};
    session_.sentObjects[9] = {&document_, 3};
    session_.sentSourceMeshes = {u"source mesh"};
  }

  zv::test::TempDir dir_;
  // Needs dir_ above it: members are initialised in the order of declaration, and this one builds
  // its path from the folder.
  zv::test::ScopedEnv appData_{"LOCALAPPDATA", dir_ / "appdata"};
  cinema::BaseDocument document_;
  Zv::SyncSession session_;
};

TEST_F(SyncSessionTest, CloseDeletesOnlyTheCacheFolder) {
  openLiveSession("scene.c4d[AAAA]");
  const std::string cache = dir_ / "scene.c4d[AAAA]_zvc";
  dir_.write("scene.c4d[AAAA]_zvc/texture.png", "png");
  const std::string outsideFile = dir_.write("outside/keep.txt", "keep");
  // A link inside the cache points outside. Deletion has to remove the link itself; following it
  // would take keep.txt along.
  fs::create_directory_symlink(dir_ / "outside", cache + "/link");
  const std::string sibling = dir_.write("scene.c4d[BBBB]_zvc/other.png", "other");
  session_.statistics["mesh_number"] = 3;

  session_.closeSession();

  EXPECT_FALSE(fs::exists(cache));
  EXPECT_FALSE(session_.cacheFolder.IsPopulated());
  EXPECT_EQ(zv::test::readFile(outsideFile), "keep");
  EXPECT_EQ(zv::test::readFile(sibling), "other");
  EXPECT_EQ(session_.connector, nullptr);
  EXPECT_TRUE(session_.textureCache.empty());
  EXPECT_TRUE(session_.materialMap.empty());
  EXPECT_TRUE(session_.instancesByObject.empty());
  EXPECT_TRUE(session_.sentObjects.empty());
  EXPECT_TRUE(session_.sentSourceMeshes.empty());
  // The tag and the statistics outlive a close; the tables checked above do not.
  EXPECT_EQ(session_.sessionTag, String("scene.c4d[AAAA]"));
  EXPECT_EQ(session_.statistics.at("mesh_number"), Zv::AnalyticsValue(3));
}

TEST_F(SyncSessionTest, CloseKeepsFoldersThatAreNoDirectChildOfTheDocumentFolder) {
  const std::string keep = dir_.write("keep.txt", "keep");
  const std::string nested = dir_.write("a/b_zvc/nested.txt", "nested");
  // The document's own folder, a folder two levels down, and two spellings that resolve to the
  // document's folder. Deleting by one of them would take files the session did not create.
  for (const std::string& folder : {dir_.str(), dir_ / "a/b_zvc", dir_ / "a/..", dir_ / "."}) {
    session_.documentFolder = document_.GetDocumentPath();
    session_.cacheFolder = fileName(folder);
    session_.closeSession();
    // The path stays set when nothing was deleted, whereas deleting a cache clears it.
    EXPECT_EQ(session_.cacheFolder, fileName(folder)) << folder;
  }
  EXPECT_EQ(zv::test::readFile(keep), "keep");
  EXPECT_EQ(zv::test::readFile(nested), "nested");
}

TEST_F(SyncSessionTest, CloseDeletesTheCacheFolderHoweverTheDocumentFolderIsSpelled) {
  document_.SetPluginData(Zv::kSessionTagPluginId, String("scene.c4d[AAAA]"));
  // The spellings name the same folder, with none, one or two trailing slashes or a dot step.
  // Comparing the paths as plain text could miss that the cache is a direct child and leave it
  // behind.
  for (const std::string& folder : {dir_.str(), dir_.str() + "/", dir_.str() + "//", dir_ / "./"}) {
    // Written before the start, so the cache folder already exists when the session attaches; the
    // close that ends the failed start then deletes the file with it.
    const std::string texture = dir_.write("scene.c4d[AAAA]_zvc/texture.png", "png");
    document_.SetDocumentPath(fileName(folder));
    startWithoutRenderer();
    EXPECT_FALSE(fs::exists(texture)) << folder;
    EXPECT_FALSE(session_.cacheFolder.IsPopulated()) << folder;
  }
}

TEST_F(SyncSessionTest, ALongFileNameKeepsItsTagFromSessionToSession) {
  // 244 bytes are too long for a tag, so the name is cut. If the cut tag failed the check on
  // reading, the second start would make another one and save again.
  document_.SetDocumentName(fileName(std::string(240, 'n') + ".c4d"));
  startWithoutRenderer();
  const String tag = session_.sessionTag;
  EXPECT_EQ(Zv::readSessionTag(document_, Zv::kSessionTagPluginId), tag);
  session_.closeSession();
  startWithoutRenderer();
  EXPECT_EQ(session_.sessionTag, tag);
  EXPECT_EQ(Zv::readSessionTag(document_, Zv::kSessionTagPluginId), tag);
  EXPECT_EQ(cinema::hostCommands().calls(), std::vector<int32_t>{12098});  // saved once, for the new tag
}

TEST_F(SyncSessionTest, UnsavedDocumentAsksAndOpensNothing) {
  struct Case {
    std::string folder;
    std::string name;
  };
  // A document counts as unsaved when it has no folder, and also when its file name ends in .obj
  // rather than .c4d.
  const Case cases[] = {{"", "Untitled"}, {dir_.str(), "scene.obj"}};
  for (const Case& c : cases) {
    for (const bool answer : {false, true}) {
      cinema::dialogLog().clear();
      cinema::hostCommands().clear();
      // clear() comes first so that calls() holds this round alone; the command is then defined
      // again.
      cinema::hostCommands().define(12098, true, [] {});
      cinema::BaseDocument document;
      document.SetDocumentPath(fileName(c.folder));
      document.SetDocumentName(fileName(c.name));
      cinema::dialogLog().scriptAnswers({answer});
      std::unordered_map<std::string, std::string> parameters;

      // The start fails for both answers. Yes stores a tag and runs the save, no leaves the
      // document as it was, so even after yes a session takes another start.
      EXPECT_FALSE(session_.startSession(document, parameters)) << c.name;
      EXPECT_EQ(session_.connector, nullptr);
      const auto boxes = cinema::dialogLog().records();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].kind, cinema::DialogKind::Question);
      EXPECT_EQ(boxes[0].stringId, 10002);
      EXPECT_EQ(document.GetPluginData(Zv::kSessionTagPluginId).has_value(), answer) << c.name;
      EXPECT_EQ(cinema::hostCommands().calls(), answer ? std::vector<int32_t>{12098} : std::vector<int32_t>{});
      EXPECT_TRUE(parameters.empty());
    }
  }
}

TEST_F(SyncSessionTest, ExportPassParksAndRestoresTheLiveSession) {
  openLiveSession("scene.c4d[AAAA]");
  document_.SetPluginData(Zv::kSessionTagPluginId, String("scene.c4d[AAAA]"));
  const std::string liveCache = dir_ / "scene.c4d[AAAA]_zvc";
  const std::string liveFile = dir_.write("scene.c4d[AAAA]_zvc/texture.png", "png");
  // Kept as raw pointers to compare identity: after the pass the session must hold these very
  // objects, not new ones with equal content.
  Zv::SyncConnector* const liveConnector = session_.connector;
  const Zv::conversion::ZvMaterial* const liveRecord = session_.materialMap.at("wood[0000]").get();
  const std::string exportCache = dir_ / "scene.c4d[AAAA]_export_zvc";
  {
    // The constructor parks the live state and gives the session another connector, empty tables
    // and a cache folder of its own; the end of this block swaps the live state back.
    Zv::SyncPassScope pass(session_, document_);
    EXPECT_TRUE(session_.passActive());
    EXPECT_NE(session_.connector, nullptr);
    EXPECT_NE(session_.connector, liveConnector);
    EXPECT_EQ(session_.cacheFolder, fileName(exportCache));
    EXPECT_TRUE(fs::is_directory(exportCache));
    EXPECT_EQ(session_.materialVersion, 1u);
    EXPECT_TRUE(session_.textureCache.empty());
    EXPECT_TRUE(session_.materialMap.empty());
    EXPECT_TRUE(session_.instancesByObject.empty());
    EXPECT_TRUE(session_.sentObjects.empty());
    EXPECT_TRUE(session_.sentSourceMeshes.empty());
    // Changes made during the pass are dropped with it: neither 100.0 nor the export texture may
    // be left below.
    session_.unitFactor = 100.0;
    session_.textureCache["export"] = "export.png";

    // The main thread may not start or close a session while the export owns the global.
    std::unordered_map<std::string, std::string> parameters;
    EXPECT_FALSE(session_.startSession(document_, parameters));
    session_.closeSession();
    EXPECT_TRUE(fs::is_directory(exportCache));
    // The refused start stays silent: unlike an unsaved document, a running pass raises no box.
    EXPECT_TRUE(cinema::dialogLog().records().empty());
  }
  EXPECT_FALSE(session_.passActive());
  EXPECT_FALSE(fs::exists(exportCache));
  EXPECT_EQ(zv::test::readFile(liveFile), "png");
  EXPECT_EQ(session_.cacheFolder, fileName(liveCache));
  EXPECT_EQ(session_.connector, liveConnector);
  EXPECT_EQ(session_.unitFactor, 2.5);
  ASSERT_EQ(session_.materialMap.size(), 1u);
  EXPECT_EQ(session_.materialMap.at("wood[0000]").get(), liveRecord);
  EXPECT_EQ(session_.sentSourceMeshes, std::vector<std::u16string>{u"source mesh"});
  EXPECT_EQ(session_.textureCache.size(), 1u);
  EXPECT_EQ(session_.textureCache.at("wood"), "wood.png");
  EXPECT_EQ(session_.instancesByObject.size(), 1u);
  EXPECT_EQ(session_.sentObjects.at(9).stamp, 3);
  // The version was 1 during the pass and returns to its earlier 0 with the rest.
  EXPECT_EQ(session_.materialVersion, 0u);
  EXPECT_EQ(session_.sessionTag, String("scene.c4d[AAAA]"));
  // With the pass over, closing acts on the live session again and removes its cache.
  session_.closeSession();
  EXPECT_FALSE(fs::exists(liveCache));
}

// The export's worker may not change the document: without a plain tag of its own, the document
// lends its name to a temporary one.
TEST_F(SyncSessionTest, ExportPassLeavesTheDocumentAsItWas) {
  struct Case {
    std::optional<String> stored;
    bool usesStored;
  };
  // No tag, one that fails the check, and one that passes. Only the last is used for the export;
  // the first two get a temporary tag that begins with the file name.
  const Case cases[] = {{std::nullopt, false}, {String("../outside"), false}, {String("scene.c4d[CCCC]"), true}};
  for (const Case& c : cases) {
    cinema::BaseDocument document;
    document.SetDocumentPath(fileName(dir_.str()));
    document.SetDocumentName(fileName("scene.c4d"));
    if (c.stored) document.SetPluginData(Zv::kSessionTagPluginId, *c.stored);
    // Written by the worker and read after join, which orders the two accesses.
    String used;
    std::thread worker([&] {
      Zv::SyncPassScope pass(session_, document);
      used = session_.sessionTag;
    });
    worker.join();
    const std::string label = c.stored ? Zv::toUtf8String(*c.stored) : "none";
    EXPECT_EQ(document.GetPluginData(Zv::kSessionTagPluginId), c.stored) << label;
    // A String never equals an empty optional, so the case without a stored tag gives false here,
    // as expected.
    EXPECT_EQ(used == c.stored, c.usesStored) << label;
    EXPECT_EQ(Zv::toUtf8String(used).rfind("scene.c4d[", 0), 0u) << label;
    EXPECT_FALSE(fs::exists(dir_ / (Zv::toUtf8String(used) + "_export_zvc"))) << label;
  }
}

TEST_F(SyncSessionTest, MaterialNamesFollowTheMaterialVersion) {
  // Each name takes one UUID, so the same one is scripted twice. Version 0 puts its first two
  // bytes after the name, as in Wood[1234]; version 1 uses the whole UUID and drops the name.
  cinema::uuidService().script({cinema::Uuid({0x12, 0x34, 0x56}), cinema::Uuid({0x12, 0x34, 0x56})});
  session_.materialVersion = 0;
  EXPECT_EQ(session_.makeMaterialName(String("Wood")), String("Wood[1234]"));
  session_.materialVersion = 1;
  EXPECT_EQ(session_.makeMaterialName(String("Wood")), String("12345600-0000-0000-0000-000000000000"));
  cinema::uuidService().useSystem();
}

TEST_F(SyncSessionTest, CameraAnimationEntityCarriesItsProperties) {
  session_.connector = Zv::createConnector();
  // 1e300 fits a double but not a float, whose largest value is about 3.4e38.
  session_.addCameraAnimationEntity(u"Cam", 1e300, 1920, 1080);
  const auto& animations = session_.connector->engine.cameraAnimations;
  ASSERT_EQ(animations.count(u"Cam"), 1u);
  const nlohmann::json entity = animations.at(u"Cam")->toJson();
  const nlohmann::json expected = {
      {"CurveType", 2},         {"Fps", 3.4028234663852886e38}, {"FrameData", nlohmann::json::array()},
      {"IsFovHorizontal", 1},   {"Name", "Cam"},                {"Path", "C4D/AnimCamera/Cam"},
      {"ProjectionMode", 0},    {"ScreenHeight", 1080},         {"ScreenWidth", 1920}};
  EXPECT_EQ(entity, expected);  // a frame rate beyond the float range is clamped, not infinite
  // The fixture's destructor closes no session, so the connector made here is closed by this call.
  session_.closeSession();
}

}  // namespace
