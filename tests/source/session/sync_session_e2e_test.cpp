/*
 * Runs whole sessions against a live renderer from the test base class: start, send a scene,
 * synchronise, close. install puts a renderer in place, with a script for its behaviour and a
 * version text where a test needs them; startSession launches it, creates the cache folder and
 * picks the material and light formats by the version. The tests then compare the session's
 * fields, the renderer's own record, the caught analytics events and the dialog log.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "host_text.h"
#include "live_renderer.h"
#include "message_dialogs.h"
#include "session/connect_error_report.h"
#include "session/session_tag.h"
#include "session/sync_session.h"

namespace {

namespace fs = std::filesystem;
using cinema::Filename;
using cinema::String;

class SyncSessionLiveTest : public zv::test::LiveRendererTest {
 protected:
  SyncSessionLiveTest() {
    cinema::dialogLog().clear();
    Zv::setConnectErrorEventSink([this](const std::string& name) { events_.push_back(name); });
    // 5000 bytes are 4 whole KiB, the value expected below as dcc_file_size. The quotes in the
    // name test that the path survives the renderer's command line.
    dir_.write("scene \"one\".c4d", std::string(5000, 'c'));
    document_.SetDocumentPath(Filename(String(dir_.str())));
    document_.SetDocumentName(Filename(String("scene \"one\".c4d")));
    // A stored plain tag is reused, so the cache folder's name is known before the start.
    document_.SetPluginData(Zv::kSessionTagPluginId, String("scene \"one\".c4d[AB12]"));
  }
  ~SyncSessionLiveTest() override {
    // Closes the session while the temporary folder still exists, as that belongs to the base
    // class and is destroyed later. The sink captures this and has to go as well.
    session_.closeSession();
    Zv::setConnectErrorEventSink(nullptr);
    cinema::dialogLog().clear();
  }

  // One object with a mesh, so the data phase has blocks to acknowledge.
  void addCube() {
    const float triangle[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The mesh belongs to the object begun before it, and finishObject completes that object, so
    // the three calls keep this order.
    Zv::beginObjectFlagged(session_.connector, u"Cube", identity, u"Cube", true);
    Zv::addMeshData(session_.connector, u"", 1, triangle, nullptr, nullptr, 4);
    Zv::finishObject(session_.connector);
  }

  std::string cacheFolder() const { return dir_ / "scene \"one\".c4d[AB12]_zvc"; }

  cinema::BaseDocument document_;
  Zv::SyncSession session_;
  std::unordered_map<std::string, std::string> parameters_;
  std::vector<std::string> events_;
};

TEST_F(SyncSessionLiveTest, StartAttachesTheDocumentAndCloseRemovesOnlyItsCache) {
  install(nlohmann::json::object(), "2.7.0.1");
  // The folder ends in _zvc like the session's own cache, so a close that went by the suffix would
  // delete it.
  const std::string sibling = dir_.write("other_zvc/keep.txt", "keep");

  ASSERT_TRUE(session_.startSession(document_, parameters_));
  EXPECT_TRUE(fs::is_directory(cacheFolder()));
  EXPECT_EQ(session_.cacheFolder, Filename(String(cacheFolder())));
  EXPECT_EQ(session_.documentPath, documentPath());
  EXPECT_EQ(record()["launch"]["arguments"], nlohmann::json({"-pluginFile=" + Zv::toUtf8(documentPath())}));
  EXPECT_EQ(session_.rendererVersion, "2.7.0.1");
  // Each part after the first takes four digits: 2, 0007, 0000, 0001.
  EXPECT_EQ(session_.rendererVersionNumber, 2000700000001);
  EXPECT_EQ(session_.materialVersion, 1u);
  EXPECT_EQ(session_.lightsAsJson, 1);
  EXPECT_EQ(parameters_.at("dcc_file_size"), "4");
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(cinema::dialogLog().records().empty());

  session_.closeSession();
  EXPECT_EQ(session_.connector, nullptr);
  EXPECT_FALSE(fs::exists(cacheFolder()));
  EXPECT_EQ(zv::test::readFile(sibling), "keep");
  EXPECT_EQ(zv::test::readFile(dir_ / "scene \"one\".c4d"), std::string(5000, 'c'));
}

// A renderer that still holds a document from an earlier start is reported with the new start.
TEST_F(SyncSessionLiveTest, AStartWhileTheRendererHoldsADocumentSaysSo) {
  install();
  ASSERT_TRUE(session_.startSession(document_, parameters_));
  EXPECT_FALSE(parameters_.contains("synchronizing_model")) << "a fresh renderer";
  // Emptied so that the key found below can come only from the second start.
  parameters_.clear();
  ASSERT_TRUE(session_.startSession(document_, parameters_));
  EXPECT_EQ(parameters_.at("synchronizing_model"), "");
}

TEST_F(SyncSessionLiveTest, OlderRendererKeepsV1MaterialsAndXmlLights) {
  install(nlohmann::json::object(), "2.2.9.9999");
  ASSERT_TRUE(session_.startSession(document_, parameters_));
  EXPECT_EQ(session_.rendererVersionNumber, 2000200099999);
  EXPECT_EQ(session_.materialVersion, 0u);
  EXPECT_EQ(session_.lightsAsJson, 0);
}

TEST_F(SyncSessionLiveTest, NoRendererInstalledIsReportedAndLeavesNothingOpen) {
  // The failed start has to clean up by itself: no closeSession call comes before the checks.
  EXPECT_FALSE(session_.startSession(document_, parameters_));
  EXPECT_EQ(session_.connector, nullptr);
  EXPECT_FALSE(fs::exists(cacheFolder()));
  EXPECT_EQ(events_, std::vector<std::string>{"P_C4D_error_not_installed"});
  const auto boxes = cinema::dialogLog().records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].stringId, 10007);
}

TEST_F(SyncSessionLiveTest, SyncModelSendsTheSceneAndReportsABrokenDataPhase) {
  struct Case {
    const char* name;
    nlohmann::json script;
    bool synced;
  };
  const Case cases[] = {
      {"WellBehaved", nlohmann::json::object(), true},
      {"ClosedMidPhase", {{"ackMode", "partial"}, {"ackLimit", 0}}, false},
  };
  for (const Case& c : cases) {
    // Each case needs a renderer with its own script, so the previous one is stopped first.
    stopRenderer();
    install(c.script);
    events_.clear();
    cinema::dialogLog().clear();
    ASSERT_TRUE(session_.startSession(document_, parameters_)) << c.name;
    addCube();
    EXPECT_EQ(session_.syncModel(), c.synced) << c.name;
    // syncModel ends the connection whether or not the data phase succeeded.
    EXPECT_FALSE(Zv::isConnected(session_.connector)) << c.name;
    const auto boxes = cinema::dialogLog().records();
    if (c.synced) {
      const auto synced = recordWhen([](const nlohmann::json& r) {
        // contains goes first because [] on a const json has no defined result for a missing key.
        return r.contains("syncs") && r["syncs"][0].value("complete", false);
      });
      EXPECT_TRUE(synced.contains("syncs")) << c.name;
      EXPECT_TRUE(events_.empty()) << c.name;
      EXPECT_TRUE(boxes.empty()) << c.name;
    } else {
      // A data phase that breaks off is reported like connect error 8, with the same event and
      // string id.
      EXPECT_EQ(events_, std::vector<std::string>{"P_C4D_error_network_connection"}) << c.name;
      ASSERT_EQ(boxes.size(), 1u) << c.name;
      EXPECT_EQ(boxes[0].stringId, 8) << c.name;
    }
    session_.closeSession();
  }
}

}  // namespace
