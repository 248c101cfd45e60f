// The status link and the sender against a scene server that misbehaves at each step of their
// exchanges: every case ends with a result within the time-outs, and nothing is left running.
#include "transport/scene_sync_sender.h"

#include "entities/transform.h"
#include "scene_server_fixture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using zv::test::SceneServerFixture;

const ms::SceneSyncSender::StateCodes kStates = {{"OK", 0}, {"RENDERING", 4}, {"WAIT", 10}};

// Time-outs of 50 ms for every exchange; a hanging server holds each request for 300 ms.
constexpr std::int32_t kTimeoutMs = 50;
constexpr int kHangMs = 300;

int threadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  return -1;
}

struct Misbehaviour {
  const char* name;
  json fault;  // without "at"
};

const std::vector<Misbehaviour> kMisbehaviours = {
    {"dies", {{"do", "close"}}},
    {"answers 500", {{"do", "status"}, {"status", 500}}},
    {"answers garbage", {{"do", "garbage"}}},
    {"speaks another version", {{"do", "wrongVersion"}}},
};

json faultAt(const Misbehaviour& misbehaviour, int step, bool onwards) {
  json fault = misbehaviour.fault;
  fault["at"] = step;
  fault["onwards"] = onwards;
  return json{{"faults", json::array({fault})}};
}

// Polls every millisecond. The waiting limit is only a bound here: every case ends before it.
struct QuickSender : ms::SceneSyncSender {
  explicit QuickSender(const ms::ServerSettings& settings) : ms::SceneSyncSender(3, settings) {
    timing.poll = std::chrono::milliseconds(1);
    timing.waitLimit = std::chrono::seconds(10);
    timing.versionCheckTimeoutMs = kTimeoutMs;
  }
};

std::int32_t waitRenderStateAgainst(const json& script) {
  SceneServerFixture server(script);
  QuickSender sender(server.settings(kTimeoutMs));
  return sender.waitRenderState("/a.c4d", kStates);
}

// The steps of the status exchange: 1 version check, 2 begin fence, 3 end fence (both unchecked),
// 4 version check before the query, 5 the query (a failed query reads as no state: asked again).
TEST(MisbehavingSceneServer, WaitRenderStateAlwaysEndsWithAResult) {
  const int threadsBefore = threadCount();
  const std::int32_t onceExpected[] = {8, 0, 0, 7, 0};
  const std::int32_t onwardsExpected[] = {8, 7, 7, 7, 7};
  for (const Misbehaviour& misbehaviour : kMisbehaviours) {
    for (int step = 1; step <= 5; ++step) {
      SCOPED_TRACE(std::string(misbehaviour.name) + " at step " + std::to_string(step));
      EXPECT_EQ(waitRenderStateAgainst(faultAt(misbehaviour, step, false)), onceExpected[step - 1]) << "once";
      EXPECT_EQ(waitRenderStateAgainst(faultAt(misbehaviour, step, true)), onwardsExpected[step - 1]) << "onwards";
    }
  }
  for (int step = 1; step <= 5; ++step) {
    SCOPED_TRACE("hangs from step " + std::to_string(step));
    const json hang = {{"faults", {{{"at", step}, {"do", "delay"}, {"ms", kHangMs}, {"onwards", true}}}}};
    EXPECT_EQ(waitRenderStateAgainst(hang), onwardsExpected[step - 1]);
  }
  EXPECT_EQ(threadCount(), threadsBefore);
}

// The steps of a batch of one transform: 1 begin fence, 2 set, 3 end fence. A server that answers
// a post with 200 has taken it, whatever its body says.
TEST(MisbehavingSceneServer, ABatchAlwaysEndsAndClearsItsLists) {
  const int threadsBefore = threadCount();
  std::vector<Misbehaviour> misbehaviours = kMisbehaviours;
  misbehaviours.push_back({"hangs", {{"do", "delay"}, {"ms", kHangMs}}});
  for (const Misbehaviour& misbehaviour : misbehaviours) {
    const bool taken = misbehaviour.fault["do"] == "garbage" || misbehaviour.fault["do"] == "wrongVersion";
    for (int step = 1; step <= 3; ++step) {
      SCOPED_TRACE(std::string(misbehaviour.name) + " at step " + std::to_string(step));
      SceneServerFixture server(faultAt(misbehaviour, step, true));
      std::vector<std::string> calls;
      {
        ms::AsyncSceneSender sender(3);
        sender.serverSettings = server.settings(kTimeoutMs);
        sender.onSuccess = [&] { calls.push_back("success"); };
        sender.onError = [&] { calls.push_back("error"); };
        sender.onComplete = [&] { calls.push_back("complete"); };
        sender.transforms = {ms::Transform::create()};
        sender.startSend();
        sender.wait();
        EXPECT_TRUE(sender.transforms.empty());
        EXPECT_EQ(sender.messageCounter, taken ? 3 : step);
      }
      EXPECT_EQ(calls, (std::vector<std::string>{taken ? "success" : "error", "complete"}));
    }
  }
  EXPECT_EQ(threadCount(), threadsBefore);
}

}  // namespace
