// A whole sync in mode 1, through the connector's flat operations as the plug-in calls them,
// against a scene server that misbehaves at one step: the call that meets the fault returns its
// result within the time-outs, and the connector's next sync against a well-behaved server works:
// it delivers the whole scene again when the faulty sync failed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../scene_protocol/transport/scene_server_fixture.h"
#include "../renderer_stand_in.h"
#include "clean_scene_sender.h"
#include "scoped_env.h"
#include "sync_connector.h"
#include "transport/scene_sync_sender.h"

namespace Zv {
namespace {

using nlohmann::json;
using zv::test::SceneServerFixture;
using Clock = std::chrono::steady_clock;

// Each exchange waits at most 100 ms and the render-state wait gives up after 1 s. A call that
// meets a fault must return within kHostFree, far above those: a bound on hanging, not a speed
// goal. A hanging server holds its request far longer than that; a slow one answers after the
// exchange has given up.
constexpr std::int32_t kTimeoutMs = 100;
constexpr std::chrono::milliseconds kWaitLimit{1000};
constexpr std::chrono::seconds kHostFree{5};
constexpr int kHangMs = 60000;
constexpr int kSlowMs = 300;

const char16_t* const kRedXml =
    u"<Material><Name>Red</Name><Opacity>1</Opacity><DiffuseColor>#FF0000</DiffuseColor>"
    u"<TintColor>#FFFFFF</TintColor><Roughness>0.5</Roughness></Material>";

// One sync of a fresh connector asks the server, in this order:
//   the render-state wait   /protocol_version 1, fence 1 and 2 (the announcement),
//                           /protocol_version 2, query 1 ("OK" from a well-behaved server)
//   the batch               fence 3, set 1 (DCC_CONFIG), set 2 (meshes), set 3 (materials and
//                           the instance), delete 1 (/Gone), fence 4
// A fault names its request by target and number.
json fault(const char* target, int at, json what) {
  what["target"] = target;
  what["at"] = at;
  return json{{"faults", json::array({what})}};
}

json status500() { return {{"do", "status"}, {"status", 500}}; }
json every(json what) {
  what["onwards"] = true;
  return what;
}

struct FaultCase {
  const char* name;
  json script;
  std::int32_t beginResult;                // beginSync's result code
  std::optional<bool> sendResult = false;  // sendScene's, when beginSync gave 0
};

// A post answered 200 has been taken, whatever the body says; the announcement's fences are not
// checked; a query without a state is asked again.
const std::vector<FaultCase> kFaults = {
    {"dies mid-batch", fault("set", 2, {{"do", "die"}}), 0},
    {"dies at the query", fault("query", 1, {{"do", "die"}}), 7},
    {"hangs at the first version check", fault("/protocol_version", 1, {{"do", "delay"}, {"ms", kHangMs}}), 8},
    {"hangs at the query", fault("query", 1, {{"do", "delay"}, {"ms", kHangMs}}), 7},
    {"hangs at a set", fault("set", 2, {{"do", "delay"}, {"ms", kHangMs}}), 0},
    {"500 at the first version check", fault("/protocol_version", 1, status500()), 8},
    {"500 at the version check before the query", fault("/protocol_version", 2, status500()), 7},
    {"500 at the announcement's fence", fault("fence", 1, status500()), 0, true},
    {"500 at one query", fault("query", 1, status500()), 0, true},
    {"500 at every query", fault("query", 1, every(status500())), 10},
    {"500 at the batch's begin fence", fault("fence", 3, status500()), 0},
    {"500 at a set", fault("set", 2, status500()), 0},
    {"500 at the delete", fault("delete", 1, status500()), 0},
    {"500 at the batch's end fence", fault("fence", 4, status500()), 0},
    {"garbage for the version", fault("/protocol_version", 1, {{"do", "garbage"}}), 8},
    {"garbage for every query", fault("query", 1, every({{"do", "garbage"}})), 10},
    {"garbage for a set", fault("set", 2, {{"do", "garbage"}}), 0, true},
    {"another protocol version", fault("/protocol_version", 1, {{"do", "wrongVersion"}}), 8},
    {"another protocol version in every response", fault("query", 1, every({{"do", "wrongVersion"}})), 10},
    {"slow version answer", fault("/protocol_version", 1, {{"do", "delay"}, {"ms", kSlowMs}}), 8},
    {"slow answer to a set", fault("set", 2, {{"do", "delay"}, {"ms", kSlowMs}}), 0},
};

// Mode 1 and a clean process-wide scene sender with short time-outs, both restored afterwards.
class SceneSyncFaultsTest : public zv::test::RendererLinkFixture {
 protected:
  SceneSyncFaultsTest() {
    loadSyncModeFrom("1");
    sender().timing = {std::chrono::milliseconds(1), kWaitLimit, kTimeoutMs};
  }
  ~SceneSyncFaultsTest() override { loadSyncModeFrom(std::nullopt); }

  static ms::SceneSyncSender& sender() { return zv::test::CleanSceneSender::sender(); }
  static void loadSyncModeFrom(const std::optional<std::string>& value) {
    zv::test::ScopedEnv setting(syncModeVariable, value);
    loadSyncMode();
  }

  // The document: a red cube, a cone and a moved copy of the cube; "Gone" was converted and then
  // deleted from the document, so the batch also carries a delete.
  static void fill(SyncConnector* connector) {
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    const std::vector<float> positions(18, 1.0f), normals(18, 0.0f);
    setSceneName(connector, documentPath.data());
    setMaterialXml(connector, u"Red", kRedXml);
    for (const char16_t* name : {u"Cube", u"Cone", u"Gone"}) {
      removeObject(connector, name);
      beginObjectFlagged(connector, name, matrix, u"", true);
      addMeshData(connector, u"Red", 2, positions.data(), normals.data(), nullptr, 4);
      finishObject(connector);
    }
    addInstance(connector, u"Cube", u"CubeCopy", moved, u"", true);
    removeObject(connector, u"Gone");
  }

  struct Outcome {
    std::int32_t beginResult = -1;
    std::optional<bool> sendResult;  // not asked when beginSync refused
  };

  // beginSync and, when it gave 0, sendScene against `server`, each within kHostFree.
  static Outcome sync(SyncConnector* connector, const SceneServerFixture& server) {
    sender().serverSettings = server.settings(kTimeoutMs);
    fill(connector);
    Outcome outcome;
    Clock::time_point start = Clock::now();
    outcome.beginResult = beginSync(connector);
    EXPECT_LT(Clock::now() - start, kHostFree) << "beginSync";
    if (outcome.beginResult != 0) return outcome;
    start = Clock::now();
    outcome.sendResult = sendScene(connector);
    EXPECT_LT(Clock::now() - start, kHostFree) << "sendScene";
    return outcome;
  }

 private:
  const zv::test::CleanSceneSender cleanSender_;  // before the body sets the time-outs
};

// What a server took: the entities ("kind path") and material names of its sets, the number of
// DCC_CONFIG records among them and the deleted paths; and what it refused or could not read.
struct Received {
  std::vector<std::string> entities, materials;
  int configs = 0;
  std::vector<std::string> deleted;
  std::vector<json> refused;

  bool operator==(const Received&) const = default;
};

Received receivedBy(const SceneServerFixture& server) {
  const json record = server.record();
  Received received;
  for (const json& error : record["errors"]) received.refused.push_back(error);
  for (const json& set : record["sets"]) {
    for (const json& e : set["entities"])
      received.entities.push_back(e["kind"].get<std::string>() + " " + e["path"].get<std::string>());
    for (const json& asset : set["assets"]) received.materials.push_back(asset["name"]);
    received.configs += static_cast<int>(set["propertyInfos"].size());
  }
  for (const json& deletion : record["deletes"])
    for (const json& e : deletion["entities"]) received.deleted.push_back(e["path"]);
  for (const json& request : record["requests"])
    if (request["status"] != 200) received.refused.push_back(request);
  return received;
}

void PrintTo(const Received& r, std::ostream* out) {
  *out << json{{"entities", r.entities}, {"materials", r.materials}, {"configs", r.configs}, {"deleted", r.deleted},
               {"refused", r.refused}}
              .dump();
}

TEST_F(SceneSyncFaultsTest, EachFaultGivesItsResultInTimeAndTheNextSyncDeliversTheScene) {
  const Received whole{
      {"mesh /No Material_mtlCache", "mesh /Red_mtlCache", "mesh /Cube", "mesh /Cone", "transform /CubeCopy"},
      {"No Material", "Red"},
      1,
      {"/Gone"},
      {}};
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.name);
    // A fresh connector, so that its first batch holds the whole scene, and nothing left to delete
    // from the case before.
    const zv::test::CleanSceneSender clean;
    SyncConnector* connector = createConnector();
    const bool delivered = [&] {
      SceneServerFixture faulty(c.script);
      const Outcome outcome = sync(connector, faulty);
      EXPECT_EQ(outcome.beginResult, c.beginResult);
      EXPECT_EQ(outcome.sendResult, c.beginResult == 0 ? c.sendResult : std::nullopt);
      return outcome.sendResult == true;
    }();
    SceneServerFixture good;
    const Outcome next = sync(connector, good);
    destroyConnector(connector);
    EXPECT_EQ(next.beginResult, 0);
    EXPECT_EQ(next.sendResult, true);
    const Received received = receivedBy(good);
    EXPECT_EQ(received.refused, std::vector<json>{});
    // A sync that failed changed nothing in the connector, so the next one sends the whole scene.
    if (!delivered) {
      EXPECT_EQ(received, whole);
    }
  }
}

}  // namespace
}  // namespace Zv
