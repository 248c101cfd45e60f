#include <gtest/gtest.h>

#include <new>

#include "live_renderer.h"
#include "os/shared_memory.h"
#include "util/result_codes.h"
#include "util/zv_constants.h"
#include "engine/zv_material.h"

using namespace Zv;
using nlohmann::json;

namespace {

// A translation by 10, 20, 30, held in elements 12 to 14, so that the copy's matrix differs from
// the identity used for the cube.
const Matrix4 moved = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};

// A material that runs out of memory once the data phase has made its bulk mapping: asked for its
// name for the instance block, it throws.
class ExhaustedMidPhase final : public IZvMaterial {
 public:
  std::u16string name() const override {
    // The mapping can be opened only while it exists, which makes it a marker for the data phase.
    // Until then the name is returned as usual, so the material can be added and placed like any
    // other.
    if (zv::os::SharedMemory::open(toUtf8(bulkMappingName), 1)) throw std::bad_alloc();
    return u"Exhausted";
  }
  std::u16string toXml() const override { return u"<Exhausted/>"; }
};

class LiveSyncTest : public zv::test::LiveRendererTest {
 protected:
  ~LiveSyncTest() override {
    // Runs before the base destructor closes the socket and stops the renderer. The pointer stays
    // null in tests that never create a connector.
    if (connector_) destroyConnector(connector_);
  }

  // Attaches and fills a connector as the session does: property materials, an object with two
  // material groups and a copy of it.
  void attachAndFill() {
    ASSERT_EQ(attach(), resultSuccess);
    connector_ = createConnector();
    setSceneName(connector_, documentPath().c_str());
    setPluginInfo(u"C4D_3.0.0.0020");
    setMaterialVersion(connector_, 1);
    setIncludeUnusedMaterials(connector_, true);
    addMaterialV2(connector_, u"Paint/Red");
    setMaterialFloatProperty(connector_, u"Paint/Red", u"Roughness", 0.25f);
    addMaterialV2(connector_, u"Unused");
    const float triangle[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    beginObjectFlagged(connector_, u"Cube", identityMatrix.data(), u"Cube", true);
    addMeshData(connector_, u"Paint/Red", 1, triangle, normals, nullptr, 4);
    // The empty name puts this triangle into a group of its own, which appears as "No Material".
    // Together with the unused one the bundle then has three materials.
    addMeshData(connector_, u"", 1, triangle, nullptr, nullptr, 4);
    finishObject(connector_);
    // The copy repeats both groups of the cube, so the bundle holds 2 x 2 = 4 instances. Later
    // checks count from this 4.
    addInstance(connector_, u"Cube", u"CubeCopy", moved.data(), u"CubeCopy", true);
  }

  // The first sync in the record, once the stand-in has recorded it complete.
  json completedSync() const {
    // The record grows while the renderer works, so the predicate asks for the list and its first
    // entry before looking inside.
    return recordWhen([](const json& r) {
      return r.contains("syncs") && !r["syncs"].empty() && r["syncs"][0].value("complete", false);
    })["syncs"][0];
  }

  SyncConnector* connector_ = nullptr;
};

// Builds the list in the form the renderer records and keeps the bundle's order. JSON arrays
// compare element by element, so a comparison with the result tests the order as well.
json instancesOf(const SceneBundle& bundle) {
  json instances = json::array();
  for (const auto& instance : bundle.instances) {
    instances.push_back({{"mesh", toUtf8(instance->mesh->name)},
                         {"material", toUtf8(instance->material->name())},
                         {"matrix", instance->matrix}});
  }
  return instances;
}

}  // namespace

TEST_F(LiveSyncTest, TheRendererReceivesExactlyWhatTheConnectorWasGiven) {
  install();
  attachAndFill();
  // Read without polling: launch and attach have to be on record by the time attach() returns.
  auto launched = record();
  EXPECT_EQ(launched["launch"]["arguments"], json({"-pluginFile=" + toUtf8(documentPath())}));
  EXPECT_EQ(launched["attach"][0]["path"], toUtf8(documentPath()));

  ASSERT_EQ(beginSync(connector_), resultSuccess);
  EXPECT_TRUE(isConnected(connector_));
  sendCamera(connector_, std::array<float, 9>{}.data(), 45);  // the sync holds the socket: not sent
  const SceneBundle expected = connector_->engine.bundle();   // as filled, before the cycle
  ASSERT_TRUE(sendScene(connector_));
  disconnect(connector_);

  const json sync = completedSync();
  EXPECT_EQ(sync["command"], 11);
  EXPECT_EQ(sync["syncName"], toUtf8(documentPath()));
  // The count covers all placed triangles: 4 instances of one triangle each plus 3 placeholders
  // make 7. materialVersion reads 2 although attachAndFill() passed 1.
  EXPECT_EQ(sync["header"], json::parse(R"({"dccPluginInfo":"C4D_3.0.0.0020","materialVersion":2,"model_file_path":)" +
                                        json(toUtf8(documentPath())).dump() + R"(,"textureFolder":"","triangleCount":7})"));
  // Materials are then looked up by name, so their order does not matter, but a missing one would
  // pass the loop without this size check.
  ASSERT_EQ(sync["materials"].size(), expected.materials.size());
  for (const auto& material : sync["materials"]) {
    EXPECT_EQ(material["xml"], toUtf8(expected.getMaterial(utf8ToWide(material["name"].get<std::string>()))->toXml()));
  }
  // The real instances, then one placeholder instance per material.
  json instances = instancesOf(expected);
  for (const auto& [name, material] : expected.materials) {
    instances.push_back({{"mesh", "@g@m@zv_"}, {"material", toUtf8(name)}, {"matrix", identityMatrix}});
  }
  EXPECT_EQ(sync["instances"], instances);
  // The slash separates instance and material here, so the one inside "Paint/Red" is sent as @.
  // "No Material" comes first although its triangle was added second.
  EXPECT_EQ(sync["instancePaths"]["instance_paths"],
            json({"Cube/No Material", "Cube/Paint@Red", "CubeCopy/No Material", "CubeCopy/Paint@Red", "@zv@gen@/No Material",
                  "@zv@gen@/Paint@Red", "@zv@gen@/Unused"}));
  const auto cube = expected.getMesh(u"Cube_Paint/Red");
  bool found = false;
  for (const auto& mesh : sync["meshes"]) {
    if (mesh["name"] != "Cube_Paint/Red") continue;
    found = true;
    EXPECT_EQ(mesh["positions"], json(cube->positions));
    EXPECT_EQ(mesh["normals"], json(cube->normals));
    EXPECT_EQ(mesh["uvs"], json(cube->uvs));
    EXPECT_EQ(mesh["indices"], json(cube->indices));
  }
  // Without this flag the test would pass if the mesh had not arrived, since the loop would
  // compare nothing.
  EXPECT_TRUE(found);
  EXPECT_EQ(sync["meshes"].size(), 3u);  // two groups and the placeholder

  // After disconnect() the camera can be sent again. Its position 1, 2, 3 tells it apart from the
  // all-zero camera that was held back during the sync.
  sendCamera(connector_, std::array<float, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9}.data(), 45);
  const json notifications =
      recordWhen([](const json& r) { return r.contains("notifications") && !r["notifications"].empty(); })["notifications"];
  ASSERT_EQ(notifications.size(), 1u) << "only the camera sent after the sync";
  EXPECT_EQ(notifications[0]["message"], 5);
  EXPECT_EQ(notifications[0]["position"], json({1, 2, 3}));
  EXPECT_EQ(notifications[0]["syncName"], toUtf8(documentPath()));
}

TEST_F(LiveSyncTest, AnExceptionInTheDataPhaseFailsItClosesTheSocketAndReleasesTheBulkMapping) {
  install();
  attachAndFill();
  ZvSync& engine = connector_->engine;
  engine.bundle().addMaterial(std::make_shared<ExhaustedMidPhase>());
  const Mesh& cube = *engine.bundle().getMesh(u"Cube_Paint/Red");
  // Gives the throwing material an instance, the fifth, so that the instance block has to ask for
  // its name.
  engine.placeInstance(cube, u"Exhausted", identityMatrix, u"Exhausting");
  ASSERT_EQ(beginSync(connector_), resultSuccess);

  // Starts as true, so the false expected below can only come from sendScene() itself.
  bool sent = true;
  EXPECT_NO_THROW(sent = sendScene(connector_));
  EXPECT_FALSE(sent);
  EXPECT_FALSE(LocalSocketClient::instance().isOpen()) << "the renderer must see the phase end";
  EXPECT_FALSE(zv::os::SharedMemory::open(toUtf8(bulkMappingName), 0));
  EXPECT_EQ(engine.bundle().instances.size(), 5u) << "the bundle is restored after a failed phase";
  const json sync = finishedSync(0);
  // The four are "No Material", "Paint/Red", "Unused" and "Exhausted". They arrived before the
  // throw, while the instances that were to follow did not.
  EXPECT_EQ(sync.value("materials", json::array()).size(), 4u) << "the phase got as far as the instance block: " << sync;
  EXPECT_FALSE(sync.contains("instances"));
}

TEST_F(LiveSyncTest, ARendererBefore24GetsCommand7AndThePlainForm) {
  // 2.3.9 lies just below the 2.4 limit, so a comparison that is off by one step would show.
  install(json::object(), "2.3.9");
  attachAndFill();
  ASSERT_EQ(beginSync(connector_), resultSuccess);
  ASSERT_TRUE(sendScene(connector_));
  disconnect(connector_);
  const json sync = completedSync();
  EXPECT_EQ(sync["command"], 7);
  EXPECT_FALSE(sync.contains("instancePaths"));
}

TEST_F(LiveSyncTest, NotificationsCarryTheirMessagesWhenTheRendererRuns) {
  install();
  attachAndFill();
  addLightEntity(connector_, u"Sun");
  setFloatProperty(connector_, targetLight, u"Sun", u"Intensity", 2);
  setLightGroup(connector_, u"7", u"Outdoor");
  sendLightsJson(connector_);
  sendLightsXml(connector_, documentPath().c_str(), u"<Lights/>");
  addSceneItem(connector_, u"00000000000000AB", u"Camera", std::array<float, 9>{}.data(), 50);
  sendSceneItems(connector_, u"Scene");
  addCameraAnimation(connector_, u"Cam");
  sendCameraAnimations(connector_);
  // The four entries are checked by position, in the order of the send calls above: lights as
  // JSON, lights as XML, scene items, camera animations.
  const json notifications =
      recordWhen([](const json& r) { return r.contains("notifications") && r["notifications"].size() == 4; })["notifications"];
  ASSERT_EQ(notifications.size(), 4u);
  // The light's entry holds its property alone; the name "Sun" serves as a key in the connector
  // and is not sent.
  EXPECT_EQ(notifications[0]["json"], json::parse(R"({"groups":[{"id":"7","name":"Outdoor"}],"lights":[{"Intensity":2.0}],"model_file_path":)" +
                                                  json(toUtf8(documentPath())).dump() + "}"));
  EXPECT_EQ(notifications[1]["xml"], "<Lights/>");
  EXPECT_EQ(notifications[2]["items"][0]["id"], "00000000000000AB");
  // Sending empties the connector's list, so a second call would not repeat the items. Without a
  // renderer the list is kept, as the next test shows.
  EXPECT_TRUE(connector_->engine.sceneItems.empty());
  EXPECT_EQ(notifications[3]["json"]["CameraAnimations"][0]["Name"], "Cam");
  EXPECT_TRUE(connector_->engine.cameraAnimations.empty());
}

TEST_F(LiveSyncTest, WithoutARunningRendererNotificationsAreKept) {
  connector_ = createConnector();
  addCameraAnimation(connector_, u"Cam");
  sendCameraAnimations(connector_);
  EXPECT_EQ(connector_->engine.cameraAnimations.size(), 1u);
}

// The name becomes part of the test's name, so it may hold only letters and digits. Where
// attachResult is not 0, syncResult is a filler that is never compared.
struct ResultCase {
  const char* name;
  json script;
  std::string version;
  int32_t attachResult;
  int32_t syncResult;  // checked when the attach succeeds
};

class ResultCodeTest : public LiveSyncTest, public testing::WithParamInterface<ResultCase> {};

TEST_P(ResultCodeTest, EachScriptedBehaviourGivesItsResult) {
  const auto& c = GetParam();
  // Set before attach() so that the NeverReady case gives up after 1.5 seconds.
  zv::test::ScopedEnv readyTimeout("ZV_RENDERER_READY_TIMEOUT_MS", "1500");
  install(c.script, c.version);
  const int32_t attached = attach();
  EXPECT_EQ(attached, c.attachResult);
  if (attached != resultSuccess) return;
  connector_ = createConnector();
  setSceneName(connector_, documentPath().c_str());
  EXPECT_EQ(beginSync(connector_), c.syncResult);
  EXPECT_EQ(isConnected(connector_), c.syncResult == resultSuccess);
}

// Found by googletest through the type's namespace; without it a failing case would not be printed
// by its name.
void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.name; }

// A refusal shows up at one of two stages. Version, cancelled attach, readiness and port fail in
// attach(), the handshake answers in beginSync(). There answer 1 becomes result 6, answer 2
// becomes 4 and answer 3 becomes 2, while an unreadable answer or a hang-up gives 7.
INSTANTIATE_TEST_SUITE_P(
    Renderer, ResultCodeTest,
    testing::Values(ResultCase{"Accepted", json::object(), "2.7.0.1", 0, 0},
                    ResultCase{"UnsupportedVersion", json::object(), "1.7.1", 3, 0},
                    ResultCase{"NotOpen", {{"handshakeAnswer", 3}}, "2.7.0.1", 0, 2},
                    ResultCase{"BusyRenderingAtHandshake", {{"handshakeAnswer", 2}}, "2.7.0.1", 0, 4},
                    ResultCase{"CancelOnAttach", {{"attachResponse", "cancel"}}, "2.7.0.1", 6, 0},
                    ResultCase{"CancelAtHandshake", {{"handshakeAnswer", 1}}, "2.7.0.1", 0, 6},
                    ResultCase{"GarbageAnswer", {{"handshakeAnswer", "garbage"}}, "2.7.0.1", 0, 7},
                    ResultCase{"HangUp", {{"handshakeAnswer", "hangup"}}, "2.7.0.1", 0, 7},
                    ResultCase{"NeverReady", {{"neverReady", true}}, "2.7.0.1", 7, 0},
                    ResultCase{"NoPort", {{"portOverride", 65535}}, "2.7.0.1", 8, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(LiveSyncTest, NoInstallationIsResultOne) { EXPECT_EQ(attach(), resultNotInstalled); }

TEST_F(LiveSyncTest, ARendererAlreadyRenderingIsBusy) {
  install({{"busyRendering", true}});
  zv::test::ScopedEnv readyTimeout("ZV_RENDERER_READY_TIMEOUT_MS", "1500");
  // Launched, it never becomes ready; the retry after 3 seconds finds it rendering.
  EXPECT_EQ(attach(), resultBusyRendering);
  // No attach request may have reached the busy renderer. A record without that key counts as 0
  // too.
  EXPECT_EQ(record()["attach"].size(), 0u);
}

struct DataPhaseCase {
  const char* name;
  json script;
};

class DataPhaseFailureTest : public LiveSyncTest, public testing::WithParamInterface<DataPhaseCase> {};

TEST_P(DataPhaseFailureTest, ALostOrSilentPeerFailsTheSyncAndClosesTheSocket) {
  // Shortens the wait for acknowledgements to half a second, so a silent renderer fails the phase
  // quickly.
  zv::test::ScopedEnv ackTimeout("ZV_ACK_TIMEOUT_MS", "500");
  install(GetParam().script);
  attachAndFill();
  ASSERT_EQ(beginSync(connector_), resultSuccess);
  EXPECT_FALSE(sendScene(connector_));
  EXPECT_FALSE(LocalSocketClient::instance().isOpen());
  disconnect(connector_);
  // Back to the 4 instances of attachAndFill(), without the placeholders that are added for
  // sending.
  EXPECT_EQ(connector_->engine.bundle().instances.size(), 4u) << "the bundle is restored after a failed phase";
}

void PrintTo(const DataPhaseCase& c, std::ostream* out) { *out << c.name; }

// The scripts affect the data phase alone: beginSync() must still succeed in all three cases.
INSTANTIATE_TEST_SUITE_P(Renderer, DataPhaseFailureTest,
                         testing::Values(DataPhaseCase{"MissingAcks", {{"ackMode", "missing"}}},
                                         DataPhaseCase{"PartialAcks", {{"ackMode", "partial"}, {"ackLimit", 3}}},
                                         DataPhaseCase{"ClosedMidPhase", {{"ackMode", "partial"}, {"ackLimit", 0}}}),
                         [](const auto& info) { return info.param.name; });
