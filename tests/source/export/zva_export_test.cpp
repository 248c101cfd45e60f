// The .zva export through the host stand-in's progress and file dialogs: the packages it writes,
// read back with the renderer stand-in's decoder; cancels and failures, which leave a previous
// package and the live session as they were; the scene saver and its analytics events.
#include "export/zva_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analytics_api.h"
#include "conversion/document_builder.h"
#include "conversion/model_sync.h"
#include "conversion/object_ids.h"
#include "document_list.h"
#include "fake_http_server.h"
#include "file_dialog.h"
#include "ga_manager.h"
#include "ge_resource.h"
#include "host_bitmap.h"
#include "host_file_ops.h"
#include "host_shader.h"
#include "host_text.h"
#include "live_renderer.h"
#include "main_thread_queue.h"
#include "os/console.h"
#include "scoped_env.h"
#include "session/session_tag.h"
#include "session/sync_session.h"
#include "zva_decoder.h"

namespace {

namespace fs = std::filesystem;
using namespace conversion_test;
using cinema::Filename;
using cinema::GeData;
using cinema::HostObject;
using nlohmann::json;

Filename file(const std::string& path) { return Filename(text(path)); }

// The names in `folder`.
std::set<std::string> listing(const std::string& folder) {
  // Takes files and folders directly inside, without descending, so a leftover temporary of either
  // kind shows up.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Keeps the order of the archive, which is itself under test.
std::vector<std::string> entryNames(const json& package) {
  std::vector<std::string> names;
  for (const json& entry : package.at("entries")) names.push_back(entry.at("name"));
  return names;
}

// A missing entry gives 0, just like an empty one; the icon check relies on this when there is no
// preview.
uint64_t entrySize(const json& package, const std::string& name) {
  for (const json& entry : package.at("entries")) {
    if (entry.at("name") == name) return entry.at("size");
  }
  return 0;
}

std::string pngOf(const cinema::HostBitmap& bitmap, const std::string& path) {
  EXPECT_TRUE(bitmap.savePng(file(path)).ok()) << path;
  return path;
}

cinema::HostBitmap filled(int32_t side, cinema::PixelRgba colour) {
  cinema::HostBitmap bitmap;
  EXPECT_TRUE(bitmap.allocate(side, side).ok());
  bitmap.fill(colour);
  return bitmap;
}

// GA4 pointed at a local server; the events it received, without their companions.
class RecordedAnalytics {
 public:
  RecordedAnalytics() {
    Zv::GAManager& ga = Zv::GAManager::instance();
    // The endpoint is replaced before set_up, so nothing sent from then on goes to the configured
    // service.
    ga.set_endpoint({server_.url(), std::chrono::milliseconds(1000), ""});
    ga.set_default_params({});
    ga.set_up("exportTestSecret", "G-EXPORTTEST", "export-client");
  }
  ~RecordedAnalytics() {
    // Shuts down before the configured endpoint returns, so no leftover test event can reach it,
    // even when a test ended before calling events().
    Zv::shutdownGa();
    Zv::GAManager::instance().set_endpoint(Zv::Ga4Endpoint::from(Zv::serviceSettings()));
  }

  // Once `count` requests arrived: every event sent so far, in order. No more arrive afterwards.
  std::vector<json> events(size_t count) {
    // Waits for at least `count` requests, then shuts down before reading them, so that a surplus
    // event is also returned and fails the caller's size check.
    EXPECT_TRUE(server_.waitForRequests(count, std::chrono::seconds(20)));
    Zv::shutdownGa();
    std::vector<json> found;
    for (const auto& request : server_.requests()) {
      const json body = json::parse(request.body);
      for (const json& event : body.at("events")) {
        // One request may carry several events, so the filter works on event names rather than on
        // whole requests.
        if (event.at("name").get<std::string>().find("any_except_launch") == std::string::npos) found.push_back(event);
      }
    }
    return found;
  }

 private:
  zv::test::FakeHttpServer server_;
};

class ZvaExportTest : public zv::test::LiveRendererTest {
 protected:
  ZvaExportTest() {
    cinema::g_resource.Init();
    // The driver, the responder and the request list are global, so each test starts by resetting
    // what an earlier one may have left.
    cinema::setProgressDriver({});
    cinema::setFileSaveResponder({});
    cinema::clearFileSaveRequests();
    fs::create_directories(out_);
    buildSample();
    install();
  }
  ~ZvaExportTest() override {
    // By now the test body has ended, and the lambdas it installed may refer to its dead locals.
    // An injected file fault must not reach the next test either.
    cinema::setProgressDriver({});
    cinema::setFileSaveResponder({});
    cinema::fileFaults().clear();
    session_.closeSession();
  }

  // A saved document in metres: a textured floor, a cube and a sign under a null, an instance of
  // the cube three metres along x, and a preview picture.
  void buildSample() {
    dir_.write("sample.c4d", "c4d");
    document_.SetDocumentPath(file(dir_.str()));
    document_.SetDocumentName(file("sample.c4d"));
    // The same tag appears in holdLiveSession() as session tag and as the stem of the cache
    // folder's name.
    document_.SetPluginData(Zv::kSessionTagPluginId, text("sample.c4d[AB12]"));
    // With metres as the unit, the instance's offset of 3 must arrive in the package as 300
    // centimetres.
    const cinema::UnitScaleData metres{1.0, int32_t(cinema::DocumentUnit::Metre)};
    document_.SetParameter(cinema::documentUnitScale, GeData(metres));
    cinema::HostMaterial* wood = addMaterial(document_, "Wood", "wood");
    auto shader = std::make_unique<cinema::HostShader>(cinema::shaderBitmap);
    fs::create_directories(dir_ / "maps");
    // The base name "wood" comes back in the exported texture's name, "Wood_Diffuse
    // Map_wood_Mix.png".
    const std::string map = pngOf(filled(4, {120, 80, 40, 255}), dir_ / "maps/wood.png");
    shader->setParameter(cinema::bitmapFile, GeData(file(map)));
    wood->setChannelState(cinema::channelColor, true);
    wood->setChannelShader(cinema::channelColor, wood->addShader(std::move(shader)));
    // Only objects with a mesh of their own are tracked. The null has none, and the instance is
    // reported under the cube's mesh.
    floor_ = track(addQuad(document_, "Floor"));
    addTextureTag(*floor_, wood);
    HostObject* props = addObject(document_, cinema::objectNull, "Props");
    cube_ = track(addQuad(document_, "Cube", props));
    sign_ = track(addQuad(document_, "Sign", props));
    addInstance(document_, "Cube instance", cube_)->setLocalMatrix({{3, 0, 0}});
    // The fixture keeps its own reference, so a test can still save the same picture as a
    // reference file.
    preview_ = std::make_shared<cinema::HostBitmap>(filled(8, {10, 200, 30, 255}));
    document_.setPreviewBitmap(preview_);
  }

  // What a live session holds for the export to park and give back.
  void holdLiveSession() {
    session_.document = &document_;
    session_.documentFolder = document_.GetDocumentPath();
    session_.sessionTag = text("sample.c4d[AB12]");
    session_.cacheFolder = file(dir_ / "sample.c4d[AB12]_zvc");
    // The folder has to exist on disk, because expectLiveSessionBack() checks that the export did
    // not remove it.
    fs::create_directories(dir_ / "sample.c4d[AB12]_zvc");
    session_.connector = Zv::createConnector();
    // Differs from the 1.0 that liveUnit_ starts with, so a factor that was reset rather than
    // restored is noticed.
    session_.unitFactor = 2.5;
    session_.textureCache["live"] = "live.png";
    remember();
  }

  // A live session with the renderer stand-in, after a first model sync.
  void startLiveSession() {
    std::unordered_map<std::string, std::string> parameters;
    ASSERT_TRUE(session_.startSession(document_, parameters));
    ASSERT_EQ(sync().value("outcome", ""), "complete");
    // Taken after the start and the first sync, so that the connector and cache folder remembered
    // are the ones in use.
    remember();
  }

  void remember() {
    live_ = session_.connector;
    liveCache_ = session_.cacheFolder;
    liveUnit_ = session_.unitFactor;
  }

  // Verifies both halves of a finished export: the session has its own connector, cache folder,
  // unit and document again, and the export's cache folder and status bar text are gone. Call it
  // after remember() has run, on success and failure alike; `after` names the case in the
  // messages.
  void expectLiveSessionBack(const std::string& after) {
    EXPECT_FALSE(session_.passActive()) << after;
    EXPECT_EQ(session_.connector, live_) << after;
    EXPECT_EQ(session_.cacheFolder, liveCache_) << after;
    EXPECT_EQ(session_.unitFactor, liveUnit_) << after;
    EXPECT_EQ(session_.document, &document_) << after;
    EXPECT_TRUE(fs::is_directory(Zv::toUtf8String(liveCache_.GetString()))) << after;
    // The export's own cache folder would stand beside the live one, told apart by "_export" in
    // its name.
    EXPECT_FALSE(fs::exists(dir_ / "sample.c4d[AB12]_export_zvc")) << after;
    EXPECT_EQ(cinema::statusBar().text(), "") << after;
    EXPECT_EQ(cinema::statusBar().percent(), 0) << after;
  }

  // A model sync of the live session; the renderer's record of it once it has finished with it.
  json sync() {
    EXPECT_TRUE(Zv::syncDocumentModel(session_));
    // Records are fetched by number, counted from 0, so the counter has to rise by exactly one for
    // each sync.
    return finishedSync(syncs_++);
  }

  std::string out(const std::string& name) const { return out_ + "/" + name; }

  bool exportTo(const std::string& target, bool selectedOnly = false) {
    // The export takes the file name by reference and may change it, so it gets a local copy.
    Filename chosen = file(target);
    return Zv::runZvaExport(session_, document_, selectedOnly, chosen);
  }

  HostObject* track(HostObject* object) {
    // Stores the id in the form mesh names begin with, which lets owner() turn a mesh back into a
    // readable object name.
    names_[Zv::toUtf8(Zv::objectId(object->guid()))] = Zv::toUtf8String(object->name());
    return object;
  }

  // The object a mesh name ("<object id>_<group>") belongs to.
  std::string owner(const std::string& mesh) const {
    // A name without an underscore is looked up whole. An unknown object gives the mesh name
    // itself, which then stands out in a failed comparison.
    const auto found = names_.find(mesh.substr(0, mesh.find('_')));
    return found == names_.end() ? mesh : found->second;
  }

  std::multiset<std::string> meshOwners(const json& package) const {
    // A multiset, so a mesh exported twice counts twice, while the order does not matter.
    std::multiset<std::string> owners;
    for (const json& mesh : package.at("1.zvmesh").at("meshes")) owners.insert(owner(mesh.at("name")));
    return owners;
  }

  // Each instance as "<owner> at <x> <y> <z>", its translation in whole centimetres.
  std::multiset<std::string> placements(const json& package) const {
    std::multiset<std::string> placed;
    for (const json& instance : package.at("1.zvmesh").at("instances")) {
      const std::vector<double> m = instance.at("matrix");
      std::string at = owner(instance.at("mesh")) + " at";
      // Elements 12 to 14 of the 16 hold the translation. A matrix of another size adds no numbers
      // and so matches no expectation; rounding absorbs float noise, so 299.9999 reads as 300.
      for (size_t c = 12; c < 15 && m.size() == 16; ++c) at += " " + std::to_string(std::lround(m[c]));
      placed.insert(at);
    }
    return placed;
  }

  cinema::BaseDocument document_;
  HostObject* floor_ = nullptr;
  HostObject* cube_ = nullptr;
  HostObject* sign_ = nullptr;
  std::shared_ptr<cinema::HostBitmap> preview_;
  // Declared after document_, so it is destroyed first: it holds a pointer to that document.
  Zv::SyncSession session_;
  const std::string out_ = dir_ / "out";
  // Compared by address, to tell the same connector from a new one that merely looks alike.
  Zv::SyncConnector* live_ = nullptr;
  Filename liveCache_;
  double liveUnit_ = 1.0;
  size_t syncs_ = 0;
  std::map<std::string, std::string> names_;  // object id → name
};

// The archive is written once, its entries in name order: an icon added by a second write
// would come last.
TEST_F(ZvaExportTest, TheSampleBecomesAPackageWithEveryEntryAndItsPreviewAsIcon) {
  holdLiveSession();
  // The reference is saved from the same bitmap, so its file size is the size the icon entry must
  // have.
  const std::string icon = pngOf(*preview_, dir_ / "icon-reference.png");
  for (const bool withPreview : {true, false}) {
    const std::string target = out(withPreview ? "sample.zva" : "no-preview.zva");
    if (!withPreview) document_.setPreviewBitmap(nullptr);
    // A new capture for each round keeps the first round's messages out of the second one's check.
    const zv::os::ConsoleCapture console;
    ASSERT_TRUE(exportTo(target)) << withPreview;
    expectLiveSessionBack(target);
    EXPECT_EQ(console.contains("thumbnail path is empty!"), !withPreview);

    const json package = zv::sim::decodeZva(target);
    // The floor's texture, mixed with the material's colour in the export's own cache folder.
    const std::string texture = "Wood_Diffuse Map_wood_Mix.png";
    std::vector<std::string> expected{"1.zvmesh", "info.json", "textures/", "textures/" + texture, "zvmaterial.xml"};
    // By name, "icon.png" sorts after "1.zvmesh" and before "info.json", hence the second
    // position.
    if (withPreview) expected.insert(expected.begin() + 1, "icon.png");
    EXPECT_EQ(entryNames(package), expected);
    for (const json& entry : package.at("entries")) EXPECT_EQ(entry.at("method"), "stored") << entry.at("name");
    EXPECT_EQ(entrySize(package, "icon.png"), withPreview ? fs::file_size(icon) : 0);
    EXPECT_GT(entrySize(package, "textures/" + texture), 0u);

    // Three meshes serve four placements: the instance reuses the cube's mesh instead of adding a
    // copy.
    EXPECT_EQ(meshOwners(package), (std::multiset<std::string>{"Floor", "Cube", "Sign"}));
    // The copy of the cube stands three metres along x: the renderer's y, in centimetres.
    EXPECT_EQ(placements(package), (std::multiset<std::string>{"Floor at 0 0 0", "Cube at 0 0 0", "Sign at 0 0 0",
                                                               "Cube at 0 300 0"}));
    EXPECT_EQ(package.at("info.json").at("instanceIdArray").size(), 4u);

    const std::string xml = package.at("zvmaterial.xml");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(xml.rfind("<ZvMaterials_2>", 0), 0u) << xml;  // the pass's V2 materials
    EXPECT_NE(xml.find(texture), std::string::npos) << xml;
  }
  EXPECT_EQ(listing(out_), (std::set<std::string>{"sample.zva", "no-preview.zva"}));  // no temporaries
}

// A document never saved has no folder for the export's cache: its texture files go to a folder
// of their own in the temporary folder, removed afterwards, never into the working folder.
TEST_F(ZvaExportTest, AnUnsavedDocumentKeepsItsTextureFilesInATemporaryFolder) {
  holdLiveSession();
  // An empty path is what makes the document count as unsaved.
  document_.SetDocumentPath(Filename());
  const std::string temporary = dir_ / "tmp";
  fs::create_directories(temporary);
  // Points the temporary folder at an empty one inside the test's directory, where leftovers can
  // be seen; the guard lasts until the test ends.
  const zv::test::ScopedEnv tmpdir("TMPDIR", temporary);
  const std::set<std::string> workingBefore = listing(fs::current_path().string());

  ASSERT_TRUE(exportTo(out("unsaved.zva")));
  const json package = zv::sim::decodeZva(out("unsaved.zva"));
  // The texture has content, so it was packed before its temporary folder was removed.
  EXPECT_GT(entrySize(package, "textures/Wood_Diffuse Map_wood_Mix.png"), 0u);
  EXPECT_EQ(listing(fs::current_path().string()), workingBefore);
  EXPECT_TRUE(listing(temporary).empty());
  expectLiveSessionBack("unsaved");
}

TEST_F(ZvaExportTest, ACancelAtAnyStageKeepsThePreviousPackageAndTheLiveSessionSyncsOn) {
  // Needs a real live session, because the last step syncs it again after all the cancels.
  startLiveSession();
  struct Row {
    const char* stage;
    double from;  // the driver presses cancel at the first progress from here on,
    double to;    // which must still lie in the stage
    bool packageWritten;  // a complete package waits under a temporary name when cancel is pressed
  };
  // Rows whose two bounds are equal demand that exact progress value; the mesh and instance rows
  // accept any report inside their range.
  const Row rows[] = {{"opening", 0.0, 0.0, false},          {"before the materials", 0.2, 0.2, false},
                      {"after the materials", 0.3, 0.3, false}, {"meshes", 0.31, 0.6, false},
                      {"instances", 0.61, 0.9, false},        {"package complete", 0.95, 0.95, true}};
  const std::string target = dir_.write("out/sample.zva", "the previous package");
  for (const Row& row : rows) {
    std::vector<double> seen;
    std::optional<double> pressed;
    std::set<std::string> filesAtPress;
    cinema::setProgressDriver([&](cinema::ProgressDialog& dialog, double percent) {
      // Recorded before the early return, so reports that arrive after the press are noticed as
      // well.
      seen.push_back(percent);
      if (pressed || percent < row.from) return;
      pressed = percent;
      // Listed before the button is pressed, while the export's temporary file, if there is one,
      // still exists.
      filesAtPress = listing(out_);
      dialog.Command(cinema::progressCancelButton);
    });
    EXPECT_FALSE(exportTo(target)) << row.stage;
    ASSERT_TRUE(pressed) << row.stage;
    EXPECT_LE(*pressed, row.to) << row.stage;
    EXPECT_EQ(seen.back(), *pressed) << row.stage << ": the worker went on after the cancel";
    // Before the package is complete only the previous one stands in the folder; at 0.95 the
    // finished temporary file makes two.
    EXPECT_EQ(filesAtPress.size(), row.packageWritten ? 2u : 1u) << row.stage;
    EXPECT_EQ(zv::test::readFile(target), "the previous package") << row.stage;
    EXPECT_EQ(listing(out_), std::set<std::string>{"sample.zva"}) << row.stage;
    expectLiveSessionBack(row.stage);
  }
  // The driver refers to variables of the last round, which no longer exist, so it goes before
  // anything else can report progress.
  cinema::setProgressDriver({});
  EXPECT_EQ(sync().value("outcome", ""), "complete");
}

TEST_F(ZvaExportTest, WithoutTargetTheUserChoosesItProposedFromTheDocumentName) {
  holdLiveSession();
  for (const bool choose : {false, true}) {
    // The request list grows across rounds; clearing it lets the check below demand exactly one
    // request in each.
    cinema::clearFileSaveRequests();
    cinema::setFileSaveResponder([&](const cinema::FileSaveRequest&) -> std::optional<Filename> {
      EXPECT_TRUE(cinema::GetMainThreadQueue().isMainThread());  // asked before the worker starts
      if (!choose) return std::nullopt;
      return file(out("chosen.package"));
    });
    Filename target;
    EXPECT_EQ(Zv::runZvaExport(session_, document_, false, target), choose);
    const cinema::FileSaveRequest request{text("Export to Zo Rudeda (.zva)"), file("sample.zva"), text("zva")};
    EXPECT_EQ(cinema::fileSaveRequests(), std::vector<cinema::FileSaveRequest>{request});
    if (choose) {
      // The chosen name's suffix is replaced, "chosen.package" becoming "chosen.zva", and the
      // caller receives the name actually written.
      EXPECT_EQ(target, file(out("chosen.zva")));
      EXPECT_EQ(entryNames(zv::sim::decodeZva(out("chosen.zva"))).front(), "1.zvmesh");
    } else {
      // Declining the dialog leaves the caller's name empty and writes nothing.
      EXPECT_FALSE(target.IsPopulated());
      EXPECT_TRUE(listing(out_).empty());
    }
    expectLiveSessionBack(choose ? "chosen" : "cancelled");
  }
}

TEST_F(ZvaExportTest, SelectedOnlyExportsTheSelectedObjects) {
  holdLiveSession();
  document_.setSelectedObjects({sign_, floor_});
  ASSERT_TRUE(exportTo(out("selected.zva"), true));
  const json package = zv::sim::decodeZva(out("selected.zva"));
  EXPECT_EQ(meshOwners(package), (std::multiset<std::string>{"Floor", "Sign"}));
  // The instance of the cube is not selected either, so one placement remains for each of the two
  // meshes.
  EXPECT_EQ(package.at("1.zvmesh").at("instances").size(), 2u);
}

TEST_F(ZvaExportTest, AFailureLeavesThePreviousTargetAndGivesTheLiveSessionBack) {
  holdLiveSession();
  struct Row {
    const char* what;
    std::string target;
    // Runs just before its own row's export, so a fault or obstacle does not disturb the rows
    // ahead of it.
    std::function<void()> arrange;
  };
  // The rows fail at different points. /proc is a kernel file system that accepts no new files, a
  // folder cannot be replaced by a file, and the refused rename lets everything succeed up to the
  // last step.
  const Row rows[] = {
      {"a folder that takes no new file", "/proc/sample.zva", [] {}},
      {"a folder at the target", out("folder.zva"), [&] { dir_.write("out/folder.zva/keep", "kept"); }},
      {"the final move refused", out("sample.zva"), [] { cinema::fileFaults().fail(cinema::FileOperation::rename); }},
  };
  dir_.write("out/sample.zva", "the previous package");
  for (const Row& row : rows) {
    row.arrange();
    // Taken after arrange(), which may itself have added a folder.
    const std::set<std::string> before = listing(out_);
    EXPECT_FALSE(exportTo(row.target)) << row.what;
    EXPECT_EQ(listing(out_), before) << row.what;
    expectLiveSessionBack(row.what);
  }
  EXPECT_EQ(zv::test::readFile(out("sample.zva")), "the previous package");
  EXPECT_EQ(zv::test::readFile(out("folder.zva/keep")), "kept");
}

TEST_F(ZvaExportTest, TheSceneSaverExportsThePassedDocumentAndReportsTheSave) {
  holdLiveSession();
  // Save() has no session parameter, so the saver finds it through this global pointer, which must
  // not outlive the fixture's session.
  Zv::syncSession() = &session_;
  auto other = std::make_unique<cinema::BaseDocument>(file("active.c4d"));
  track(addQuad(*other, "Active only"));
  // The document list takes ownership and gives back a plain pointer, which stays valid until
  // KillDocument() below.
  cinema::BaseDocument* active = cinema::InsertBaseDocument(std::move(other));
  cinema::SetActiveDocument(active);

  struct Row {
    const char* what;
    cinema::BaseDocument* passed;
    std::multiset<std::string> meshes;
  };
  const Row rows[] = {{"the passed document, not the active one", &document_, {"Floor", "Cube", "Sign"}},
                      {"none passed: the active one", nullptr, {"Active only"}}};
  for (const Row& row : rows) {
    // Created for each row, so the events counted belong to that row's save alone.
    RecordedAnalytics analytics;
    const std::string target = out("saved.zva");
    Zv::ZvAExport saver;
    EXPECT_EQ(saver.Save(file(target), row.passed, 0), 0) << row.what;
    EXPECT_EQ(meshOwners(zv::sim::decodeZva(target)), row.meshes) << row.what;

    const std::vector<json> events = analytics.events(2);
    ASSERT_EQ(events.size(), 2u) << row.what;
    EXPECT_EQ(events[0].at("name"), "P_C4D_export_overall");
    EXPECT_EQ(events[1].at("name"), "P_C4D_export_overall_save");
    const json& params = events[1].at("params");
    // Shifting right by 10 divides by 1024 and drops the remainder: 5000 bytes are reported as
    // "4".
    EXPECT_EQ(params.at("zva_file_size"), std::to_string(fs::file_size(target) >> 10));
    const std::string time = params.at("save_all_zva_time");
    EXPECT_TRUE(!time.empty() && std::all_of(time.begin(), time.end(), ::isdigit)) << time;
  }
  cinema::KillDocument(active);
  Zv::syncSession() = nullptr;
}

// The size goes out in whole KiB, rounded down: the user trims the written package to each row's
// size once it stands at the target.
TEST_F(ZvaExportTest, TheSceneSaverReportsThePackageSizeInWholeKibibytes) {
  holdLiveSession();
  Zv::syncSession() = &session_;
  const std::string target = out("sized.zva");
  struct Row {
    uintmax_t bytes;
    std::string reported;
  };
  // Each size is one byte short of the next whole KiB: rounding to the nearest would report 1 and
  // 2 instead of 0 and 1.
  const Row rows[] = {{1023, "0"}, {2047, "1"}};
  for (const Row& row : rows) {
    cinema::setProgressDriver([&](cinema::ProgressDialog&, double percent) {
      // The package stands at the target only by the last report, 1.0; earlier there would be no
      // finished file to trim.
      if (percent == 1.0) fs::resize_file(target, row.bytes);
    });
    RecordedAnalytics analytics;
    Zv::ZvAExport saver;
    EXPECT_EQ(saver.Save(file(target), &document_, 0), 0) << row.bytes;
    const std::vector<json> events = analytics.events(2);
    ASSERT_EQ(events.size(), 2u) << row.bytes;
    EXPECT_EQ(events[1].at("params").at("zva_file_size"), row.reported) << row.bytes;
  }
  Zv::syncSession() = nullptr;
}

// A false export returns -4 at once: no save event, and no cancel event either.
TEST_F(ZvaExportTest, AFailedSceneSaveReturnsMinusFourAfterTheOverallEventAlone) {
  holdLiveSession();
  Zv::syncSession() = &session_;
  RecordedAnalytics analytics;
  Zv::ZvAExport saver;
  EXPECT_EQ(saver.Save(file("/proc/sample.zva"), &document_, 0), -4);
  // Waits for one request, but the shutdown inside events() comes before reading, so an unwanted
  // second event would show in the size.
  const std::vector<json> events = analytics.events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("name"), "P_C4D_export_overall");
  expectLiveSessionBack("failed save");
  Zv::syncSession() = nullptr;
}

}  // namespace
