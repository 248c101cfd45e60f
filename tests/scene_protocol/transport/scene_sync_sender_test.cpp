#include "transport/scene_sync_sender.h"

#include "black_hole_server.h"
#include "entities/transform.h"
#include "log_capture.h"
#include "loopback_http_server.h"
#include "scene_server_fixture.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using zv::test::SceneServerFixture;

// The connector's render states, written out here as the server's names and their codes.
const ms::SceneSyncSender::StateCodes kStates = {{"OK", 0},          {"USER_CANCEL", 6}, {"RENDERING", 4},
                                                 {"NOT_OPEN", 2},    {"MODEL_INVALID", 9}, {"WAIT", 10}};

// A sender of session 3 pointed at `settings` that polls every millisecond. Its waiting limit
// ends the endless cases (40 ms); elsewhere it is only a bound, far above what the case takes.
struct QuickSender : ms::SceneSyncSender {
  explicit QuickSender(const ms::ServerSettings& settings, std::chrono::milliseconds limit = std::chrono::seconds(10))
      : ms::SceneSyncSender(3, settings) {
    timing.poll = std::chrono::milliseconds(1);
    timing.waitLimit = limit;
  }
};

constexpr std::chrono::milliseconds kShortLimit{40};

// A sender whose clock moves only by its pauses between queries (1 ms each), so that where its
// wait ends is exact, whatever the machine's speed.
struct StoppedClockSender : QuickSender {
  StoppedClockSender(const ms::ServerSettings& settings, std::chrono::milliseconds limit)
      : QuickSender(settings, limit) {
    timing.now = [this] { return now; };
    timing.pause = [this](std::chrono::milliseconds wait) { now += wait; };
  }
  ms::SceneSyncSender::Timing::Clock::time_point now{};
};

// The status link logs failures too at information level.
const std::vector<spdlog::level::level_enum> kTwoInfoLines = {spdlog::level::info, spdlog::level::info};

struct StateCase {
  const char* name;
  const char* states;  // the server's scripted answers to queries
  std::int32_t code;
  std::string logLine;
  std::chrono::milliseconds limit = std::chrono::seconds(10);
};

TEST(SceneSyncSender, WaitRenderStateMapsTheServersAnswer) {
  const std::vector<StateCase> cases = {
      {"wait, wait, ok", R"(["WAIT", "WAIT", "OK"])", 0, "render state: OK"},
      {"rendering", R"(["RENDERING"])", 4, "render state: RENDERING"},
      {"not open", R"(["NOT_OPEN"])", 2, "render state: NOT_OPEN"},
      {"user cancel", R"(["USER_CANCEL"])", 6, "render state: USER_CANCEL"},
      {"model invalid", R"(["MODEL_INVALID"])", 9, "render state: MODEL_INVALID"},
      {"an unknown state", R"(["BUSY"])", 7, "unknow error"},
      {"an empty state", R"([""])", 7, "unknow error"},
      {"only the first text counts", R"([["OK", "WAIT"]])", 0, "render state: OK"},
      {"no state, then ok", R"([[], 500, "OK"])", 0, "render state: OK"},
      {"endless wait", R"(["WAIT"])", 10, "render state: WAIT", kShortLimit},
      {"endless empty lists", R"([[]])", 10, "no render state within 40 ms", kShortLimit},
      {"endless failing status", R"([503])", 10, "no render state within 40 ms", kShortLimit},
      // Which of the two ends at the limit depends on the machine's speed: no log line asked for.
      {"wait, then no state for ever", R"(["WAIT", "WAIT", []])", 10, "", kShortLimit},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    SceneServerFixture server(json{{"states", json::parse(c.states)}});
    QuickSender sender(server.settings(), c.limit);
    zv::test::LogCapture log;
    EXPECT_EQ(sender.waitRenderState("/docs/a.c4d", kStates), c.code);
    if (!c.logLine.empty()) {
      EXPECT_TRUE(log.contains(c.logLine)) << testing::PrintToString(log.messages());
    }
    for (const spdlog::level::level_enum level : log.levels()) EXPECT_EQ(level, spdlog::level::info);
  }
}

TEST(SceneSyncSender, WaitAndNoStateInTurnEndTheWaitAtItsLimit) {
  // By hand, with a limit of 10 ms: five waits and no state end at 5 ms, two waits and no state
  // at 7 ms, and the waits from there are asked until 10 ms, where the wait ends still waiting.
  // A retry given the whole limit instead of the 3 ms left would go on until 17 ms.
  SceneServerFixture server(json{{"states", json::parse(R"(["WAIT", "WAIT", "WAIT", "WAIT", "WAIT", [],
                                                           "WAIT", "WAIT", [], "WAIT"])")}});
  StoppedClockSender sender(server.settings(), std::chrono::milliseconds(10));
  zv::test::LogCapture log;
  EXPECT_EQ(sender.waitRenderState("/a.c4d", kStates), 10);
  EXPECT_EQ(sender.now.time_since_epoch(), std::chrono::milliseconds(10));
  EXPECT_TRUE(log.contains("render state: WAIT")) << testing::PrintToString(log.messages());
}

TEST(SceneSyncSender, AnnouncesTheSceneThenAsksTwoExchangesPerQuery) {
  SceneServerFixture server(json::parse(R"({"states": ["WAIT", "WAIT", "OK"]})"));
  QuickSender sender(server.settings());
  sender.messageCounter = 50;  // the batches' numbers do not enter
  sender.serverSettings.tag = "tag";
  ASSERT_EQ(sender.waitRenderState("/docs/a.c4d[M_Realtime]", kStates), 0);

  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/protocol_version", "fence", "fence", "/protocol_version",
                                                        "query", "/protocol_version", "query", "/protocol_version",
                                                        "query"}));
  const json record = server.record();
  EXPECT_EQ(zv::test::withoutTimestamps(record["fences"]), json::parse(R"([
    {"messageId": 0, "sessionId": 3, "type": 1, "tag": "tag", "sceneName": "/docs/a.c4d[M_Realtime]", "flag": true},
    {"messageId": 1, "sessionId": 3, "type": 2, "tag": "", "sceneName": "", "flag": false}])"));
  std::vector<std::int32_t> queryIds;
  for (const json& query : record["queries"]) {
    queryIds.push_back(query["messageId"]);
    EXPECT_EQ(query["type"], 6);
    EXPECT_EQ(query["sessionId"], 3);
  }
  EXPECT_EQ(queryIds, (std::vector<std::int32_t>{2, 3, 4}));
  EXPECT_EQ(sender.statusMessageCounter, 5);
  EXPECT_EQ(sender.messageCounter, 50);
}

TEST(SceneSyncSender, OnlyTheAnnouncementsBeginFenceCarriesTheSceneNameAndTheFlag) {
  // As the connector uses it: the render state first, then a batch, the sender's scene name and
  // fence flag left as they are.
  SceneServerFixture server(json::parse(R"({"states": ["OK"]})"));
  QuickSender sender(server.settings());
  ASSERT_EQ(sender.waitRenderState("/docs/a.c4d", kStates), 0);
  sender.transforms = {ms::Transform::create()};
  sender.startSend();
  sender.wait();

  EXPECT_EQ(zv::test::withoutTimestamps(server.record()["fences"]), json::parse(R"([
    {"messageId": 0, "sessionId": 3, "type": 1, "tag": "", "sceneName": "/docs/a.c4d", "flag": true},
    {"messageId": 1, "sessionId": 3, "type": 2, "tag": "", "sceneName": "", "flag": false},
    {"messageId": 0, "sessionId": 3, "type": 1, "tag": "", "sceneName": "", "flag": false},
    {"messageId": 2, "sessionId": 3, "type": 2, "tag": "", "sceneName": "", "flag": false}])"));
}

TEST(SceneSyncSender, WithoutAServerTheAnnouncementFailsWithEight) {
  ms::ServerSettings nowhere;
  nowhere.port = zv::test::LoopbackHttpServer::unusedPort();
  QuickSender sender(nowhere);
  zv::test::LogCapture log;
  EXPECT_EQ(sender.waitRenderState("/a.c4d", kStates), 8);
  const std::string address = "[127.0.0.1:" + std::to_string(nowhere.port) + "]";
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"SceneSync server is not available: Connection refused " + address,
                                                      "network error"}));
  EXPECT_EQ(log.levels(), kTwoInfoLines);
  EXPECT_EQ(sender.statusMessageCounter, 0);
}

TEST(SceneSyncSender, TheVersionChecksHaveATimeOutOfTheirOwn) {
  zv::test::BlackHoleServer hole;
  ms::ServerSettings settings;
  settings.port = static_cast<std::uint16_t>(hole.port());
  settings.timeoutMs = 30000;  // the posts' and queries' time-out, never reached here
  QuickSender sender(settings);
  sender.timing.versionCheckTimeoutMs = 50;
  const std::string expected = "Could not reach server (timeout). [127.0.0.1:" + std::to_string(hole.port()) + "]";
  // Only a bound on hanging, far below the 30 s of the other time-out.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sender.sendSceneFence("/a.c4d"), expected);
  EXPECT_EQ(sender.queryStatus(), expected);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(SceneSyncSender, AServerGoneAfterTheAnnouncementGivesSeven) {
  // Requests 1 to 3 announce the scene; from the 4th on the server closes without an answer.
  SceneServerFixture server(json::parse(R"({"faults": [{"at": 4, "do": "close", "onwards": true}]})"));
  QuickSender sender(server.settings());
  zv::test::LogCapture log;
  EXPECT_EQ(sender.waitRenderState("/a.c4d", kStates), 7);
  const std::string address = "[127.0.0.1:" + std::to_string(server.settings().port) + "]";
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"SceneSync server is not available: No message received " + address,
                                                      "unknow error"}));
  EXPECT_EQ(log.levels(), kTwoInfoLines);
}

TEST(SceneSyncSender, WaitsForARunningBatchBeforeAskingAnything) {
  SceneServerFixture server(json::parse(R"({"faults": [{"at": 1, "do": "delay", "ms": 50}]})"));
  QuickSender sender(server.settings());
  sender.transforms = {ms::Transform::create()};
  sender.startSend();
  EXPECT_EQ(sender.waitRenderState("/a.c4d", kStates), 0);
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"fence", "set", "fence", "/protocol_version", "fence", "fence",
                                                        "/protocol_version", "query"}));
  // Both counters start at 0: the ids repeat between batch and status messages.
  const json fences = server.record()["fences"];
  EXPECT_EQ(fences[0]["messageId"], 0);
  EXPECT_EQ(fences[2]["messageId"], 0);
}

TEST(SceneSyncSender, WaitWhileStateReturnsAtOnceWithoutKeepWaiting) {
  SceneServerFixture server(json::parse(R"({"states": ["WAIT", "OK"]})"));
  QuickSender sender(server.settings());
  EXPECT_EQ(sender.waitWhileState("WAIT", std::chrono::seconds(1), false), "WAIT");
  EXPECT_EQ(sender.waitWhileState("WAIT", std::chrono::seconds(1), true), "OK");
  EXPECT_EQ(sender.queryStatus(), "OK");
}

TEST(SceneSyncSender, TheProcessWideSenderListensToZvSceneServer) {
  zv::test::ScopedEnv address("ZV_SCENE_SERVER", "localhost:18321");
  ms::SceneSyncSender& sender = ms::sceneSyncSender();
  EXPECT_EQ(&sender, &ms::sceneSyncSender());
  EXPECT_EQ(sender.serverSettings.host, "localhost");
  EXPECT_EQ(sender.serverSettings.port, 18321);
  EXPECT_EQ(sender.serverSettings.timeoutMs, 30000);
  EXPECT_GE(sender.sessionId, 0);
  EXPECT_EQ(sender.statusMessageCounter, 0);
  // The waits the tests replace: a poll every 10 ms, a waiting limit of 1000 s, and a version
  // check of 1000 ms at most.
  EXPECT_EQ(sender.timing.poll, std::chrono::milliseconds(10));
  EXPECT_EQ(sender.timing.waitLimit, std::chrono::seconds(1000));
  EXPECT_EQ(sender.timing.versionCheckTimeoutMs, 1000);
}

}  // namespace
