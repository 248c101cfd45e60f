// The connector's flat operations in sync mode 1, against the stand-in's scene server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../../scene_protocol/transport/scene_server_fixture.h"
#include "../renderer_stand_in.h"
#include "scene_sync/scene_sync_adapter.h"
#include "scene_sync/zv_scene_sync.h"
#include "scoped_env.h"
#include "sync_connector.h"
#include "transport/scene_sync_sender.h"

namespace Zv {
namespace {

using nlohmann::json;
using zv::test::ScopedEnv;

const char16_t* const kRedXml =
    u"<Material><Name>Red</Name><Opacity>1</Opacity><DiffuseColor>#FF0000</DiffuseColor>"
    u"<TintColor>#FFFFFF</TintColor><Roughness>0.5</Roughness></Material>";

void loadSyncModeFrom(const std::optional<std::string>& value, std::string* message = nullptr) {
  ScopedEnv setting(syncModeVariable, value);
  const std::string result = loadSyncMode();
  if (message) *message = result;
}

TEST(SyncModeSetting, OnlyZeroAndOneAreTaken) {
  struct Case {
    std::optional<std::string> value;
    int32_t mode;
    bool refused;
  };
  const Case cases[] = {{std::nullopt, 0, false}, {"", 0, false},  {"0", 0, false},   {"1", 1, false},
                        {"2", 0, true},           {"01", 0, true}, {"scene", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    loadSyncModeFrom("1");
    std::string message;
    loadSyncModeFrom(c.value, &message);
    EXPECT_EQ(syncMode(), c.mode);
    if (c.refused)
      EXPECT_NE(message.find("ZV_SYNC_MODE=" + *c.value), std::string::npos) << message;
    else
      EXPECT_EQ(message, "");
  }
  loadSyncModeFrom(std::nullopt);
}

TEST(SyncModeSetting, TheModeChoosesTheEngineAndAdapter) {
  SyncConnector raw(rawSyncMode);
  EXPECT_EQ(dynamic_cast<ZvSceneSync*>(&raw.engine), nullptr);
  SyncConnector scene(sceneSyncMode);
  EXPECT_NE(dynamic_cast<ZvSceneSync*>(&scene.engine), nullptr);
  EXPECT_NE(dynamic_cast<SceneSyncAdapter*>(&scene.adapter), nullptr);
}

// Mode 1 from the setting, a renderer whose raw channel is out of reach (port 0xFFFF), and the
// process-wide scene sender pointed at the stand-in's scene server.
class SceneModeConnectorTest : public zv::test::RendererLinkFixture {
 protected:
  SceneModeConnectorTest() {
    loadSyncModeFrom("1");
    ms::sceneSyncSender().serverSettings = server_.settings();
    connector_ = createConnector();
  }
  ~SceneModeConnectorTest() override {
    destroyConnector(connector_);
    loadSyncModeFrom(std::nullopt);
  }

  // One pass of the document conversion: each object removed and built again, then instanced.
  void fill() {
    setMaterialXml(connector_, u"Red", kRedXml);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    const std::vector<float> positions(18, 1.0f), normals(18, 0.0f);
    for (const char16_t* name : {u"Cube", u"Cone"}) {
      removeObject(connector_, name);
      beginObjectFlagged(connector_, name, matrix, u"", true);
      addMeshData(connector_, u"Red", 2, positions.data(), normals.data(), nullptr, 4);
      finishObject(connector_);
    }
    addInstance(connector_, u"Cube", u"CubeCopy", moved, u"", true);
  }
  // The entities ("kind path") of the set messages from `first` on.
  std::vector<std::string> entitiesFrom(size_t first) const {
    const json sets = server_.record()["sets"];
    std::vector<std::string> names;
    for (size_t i = first; i < sets.size(); ++i) {
      for (const json& e : sets[i]["entities"])
        names.push_back(e["kind"].get<std::string>() + " " + e["path"].get<std::string>());
    }
    return names;
  }

  zv::test::SceneServerFixture server_;
  SyncConnector* connector_ = nullptr;
};

TEST_F(SceneModeConnectorTest, TwoSyncsThroughTheFlatOperations) {
  renderer_.publishStatus(1);
  renderer_.publishPort(0xFFFF);
  const std::u16string document(documentPath);
  EXPECT_EQ(openRenderer(document.c_str()), 8);
  EXPECT_EQ(rendererLink().pluginFile, document + u"[M_Realtime]");
  setSceneName(connector_, document.c_str());
  EXPECT_EQ(connector_->engine.syncName(), document + u"[M_Realtime]");

  fill();
  ASSERT_EQ(beginSync(connector_), 0);
  ASSERT_TRUE(sendScene(connector_));
  json record = server_.record();
  EXPECT_TRUE(record["errors"].empty()) << record["errors"].dump();
  EXPECT_EQ(record["fences"][0]["sceneName"], toUtf8(document + u"[M_Realtime]"));
  EXPECT_EQ(entitiesFrom(0), (std::vector<std::string>{"mesh /No Material_mtlCache", "mesh /Red_mtlCache", "mesh /Cube",
                                                       "mesh /Cone", "transform /CubeCopy"}));
  std::vector<std::string> materials;
  for (const json& set : record["sets"]) {
    for (const json& asset : set["assets"]) materials.push_back(asset["name"]);
  }
  EXPECT_EQ(materials, (std::vector<std::string>{"No Material", "Red"}));
  int32_t propertyInfos = 0;
  for (const json& set : record["sets"]) propertyInfos += static_cast<int32_t>(set["propertyInfos"].size());
  EXPECT_EQ(propertyInfos, 1);

  const size_t setsBefore = record["sets"].size();
  fill();
  ASSERT_EQ(beginSync(connector_), 0);
  ASSERT_TRUE(sendScene(connector_));
  EXPECT_EQ(entitiesFrom(setsBefore), (std::vector<std::string>{"mesh /Cube", "mesh /Cone"}));
  record = server_.record();
  EXPECT_TRUE(record["deletes"].empty());
  for (const json& request : record["requests"]) EXPECT_EQ(request["status"], 200) << request.dump();
  int32_t others = 0, geometries = 0;
  connector_->engine.countChanges(others, geometries);
  EXPECT_EQ(others, 1);
  EXPECT_EQ(geometries, 4);
}

}  // namespace
}  // namespace Zv
