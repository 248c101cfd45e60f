// The connector's flat operations in sync mode 1, against the stand-in's scene server.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../../scene_protocol/transport/scene_server_fixture.h"
#include "../renderer_stand_in.h"
#include "clean_scene_sender.h"
#include "hang_guard.h"
#include "scene_sync/scene_sync_adapter.h"
#include "scene_sync/zv_scene_sync.h"
#include "scoped_env.h"
#include "sync_connector.h"
#include "temp_dir.h"
#include "util/string_utils.h"
#include "mesh/mesh.h"
#include "transport/scene_sync_sender.h"

namespace Zv {
namespace {

using nlohmann::json;
using zv::test::ScopedEnv;

const char16_t* const kRedXml =
    u"<Material><Name>Red</Name><Opacity>1</Opacity><DiffuseColor>#FF0000</DiffuseColor>"
    u"<TintColor>#FFFFFF</TintColor><Roughness>0.5</Roughness></Material>";

const char16_t* const kGlassXml =
    u"<Material><Name>Glass</Name><Opacity>0.5</Opacity><DiffuseColor>#0000FF</DiffuseColor>"
    u"<TintColor>#FFFFFF</TintColor></Material>";

// A material property as "name value": ints in decimal, floats in %g, vectors as their four
// floats, strings with their terminating zero shown as \0.
std::string describe(const ms::MaterialProperty& property) {
  const char* bytes = property.payload.cdata();
  std::string text = property.name;
  if (property.type == 6) return text + " " + std::string(bytes, bytes + property.payload.size() - 1) + "\\0";
  for (size_t i = 0; i < property.payload.size(); i += 4) {
    char number[32];
    if (property.type == 1) {
      int32_t value;
      std::memcpy(&value, bytes + i, 4);
      std::snprintf(number, sizeof number, " %d", value);
    } else {
      float value;
      std::memcpy(&value, bytes + i, 4);
      std::snprintf(number, sizeof number, " %g", value);
    }
    text += number;
  }
  return text;
}

std::vector<std::string> describe(const ms::Material& material) {
  std::vector<std::string> list{material.name + " " + std::to_string(material.id)};
  for (const ms::MaterialProperty& property : material.properties) list.push_back(describe(property));
  return list;
}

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
// process-wide scene sender, clean, pointed at the stand-in's scene server.
class SceneModeConnectorTest : public zv::test::RendererLinkFixture {
 protected:
  // The lists of one batch as the sender serialised them.
  struct SentLists {
    ms::SceneExporter::AssetList materials;
    ms::SceneExporter::EntityList geometries, transforms;
    std::vector<ms::Identifier> deleted;
  };

  SceneModeConnectorTest() {
    loadSyncModeFrom("1");
    ms::AsyncSceneSender& sender = ms::sceneSyncSender();
    sender.serverSettings = server_.settings();
    // On the sender's task, while the test's thread waits in sendScene.
    sender.onBeforeSend = [this, &sender] {
      batches_.push_back({sender.materials, sender.geometries, sender.transforms, sender.deletedEntities});
    };
    connector_ = createConnector();
  }
  ~SceneModeConnectorTest() override {
    destroyConnector(connector_);
    loadSyncModeFrom(std::nullopt);
  }

  // The announcement, as the plug-in makes it before its first sync.
  void announce() {
    renderer_.publishStatus(1);
    renderer_.publishPort(0xFFFF);
    const std::u16string document(documentPath);
    EXPECT_EQ(openRenderer(document.c_str()), 8);
    setSceneName(connector_, document.c_str());
  }
  void sync() {
    ASSERT_EQ(beginSync(connector_), 0);
    ASSERT_TRUE(sendScene(connector_));
  }
  // Every request of the server read back (version and scene hash checked) and taken.
  void expectAllTaken() const {
    const json record = server_.record();
    EXPECT_TRUE(record["errors"].empty()) << record["errors"].dump();
    for (const json& request : record["requests"]) EXPECT_EQ(request["status"], 200) << request.dump();
  }

  // One pass of the document conversion: each object removed and built again, then instanced.
  void fill() { fill(connector_, {u"CubeCopy"}); }
  // The same through `connector`, with the cube's copies under these names.
  static void fill(SyncConnector* connector, const std::vector<std::u16string>& copies) {
    setMaterialXml(connector, u"Red", kRedXml);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    const std::vector<float> positions(18, 1.0f), normals(18, 0.0f);
    for (const char16_t* name : {u"Cube", u"Cone"}) {
      removeObject(connector, name);
      beginObjectFlagged(connector, name, matrix, u"", true);
      addMeshData(connector, u"Red", 2, positions.data(), normals.data(), nullptr, 4);
      finishObject(connector);
    }
    for (const std::u16string& copy : copies) addInstance(connector, u"Cube", copy.c_str(), moved, u"", true);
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

  const zv::test::CleanSceneSender cleanSender_;
  zv::test::SceneServerFixture server_;
  SyncConnector* connector_ = nullptr;
  std::vector<SentLists> batches_;
};

template <class T>
std::shared_ptr<T> find(const ms::SceneExporter::EntityList& list, const std::string& path) {
  for (const ms::EntityPtr& entity : list) {
    if (entity->path == path) return std::dynamic_pointer_cast<T>(entity);
  }
  ADD_FAILURE() << "not sent: " << path;
  return nullptr;
}

template <class T>
std::vector<T> valuesOf(const mu::AlignedArray<T>& array) {
  return std::vector<T>(array.cdata(), array.cdata() + array.size());
}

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

std::vector<std::string> pathsOf(const std::vector<ms::Identifier>& identifiers) {
  std::vector<std::string> paths;
  for (const ms::Identifier& identifier : identifiers) paths.push_back(identifier.path);
  return paths;
}

// Every live session and every .zva export has a connector, and so an engine, of its own on the
// process-wide sender. An export converts the document, naming each instance anew, and sends
// nothing: it leaves the sender as it found it, so the next live session's first batch deletes
// exactly what the last session sent and does not send again, however many exports came between.
TEST_F(SceneModeConnectorTest, ExportsBetweenLiveSessionsLeaveNothingForTheNextOne) {
  ms::SceneSyncSender& sender = ms::sceneSyncSender();
  announce();
  fill();
  sync();
  destroyConnector(connector_);
  connector_ = nullptr;
  const std::vector<std::string> lastSession = {"/Cone", "/Cube", "/CubeCopy", "/No Material_mtlCache",
                                                "/Red_mtlCache"};
  ASSERT_EQ(pathsOf(sender.leftPaths()), lastSession);
  ASSERT_EQ(sender.entityIds.size(), 5u);
  const std::int32_t cubeId = sender.entityIds.find("/Cube");

  const zv::test::TempDir folder;
  for (const char16_t* number : {u"1", u"2", u"3"}) {
    SCOPED_TRACE(toUtf8(number));
    SyncConnector* exporter = createConnector();
    setSceneName(exporter, std::u16string(documentPath).c_str());
    const std::u16string copy = u"CubeCopy-export" + std::u16string(number);
    fill(exporter, {copy + u"a", copy + u"b"});
    EXPECT_TRUE(exportPackage(exporter, utf8ToWide(folder / (toUtf8(number) + ".zva")).c_str()));
    destroyConnector(exporter);
    EXPECT_EQ(pathsOf(sender.leftPaths()), lastSession);
    EXPECT_EQ(sender.entityIds.size(), 5u);
  }

  connector_ = createConnector();
  setSceneName(connector_, std::u16string(documentPath).c_str());
  fill(connector_, {u"CubeCopy-next"});
  sync();
  expectAllTaken();
  ASSERT_EQ(batches_.size(), 2u);
  EXPECT_EQ(pathsOf(batches_[1].deleted), std::vector<std::string>{"/CubeCopy"});
  EXPECT_EQ(pathsOf(sender.leftPaths()), std::vector<std::string>{});
  // The paths sent again keep their ids; the deleted one's id is gone.
  EXPECT_EQ(sender.entityIds.size(), 5u);
  EXPECT_EQ(sender.entityIds.find("/Cube"), cubeId);
  EXPECT_FALSE(sender.entityIds.holds("/CubeCopy"));
}

// With one scheduler thread (one processor, an affinity of one CPU) no worker takes the checksum
// jobs the conversion starts on this thread; the sender's task, which waits for them, runs them.
TEST_F(SceneModeConnectorTest, ASyncEndsWithTheSchedulerCappedAtOneThread) {
  const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  const zv::test::HangGuard guard(std::chrono::seconds(60),
                                  "SceneModeConnectorTest: the sync hangs with one scheduler thread");
  announce();
  fill();
  sync();
  expectAllTaken();
  EXPECT_EQ(entitiesFrom(0), (std::vector<std::string>{"mesh /No Material_mtlCache", "mesh /Red_mtlCache", "mesh /Cube",
                                                       "mesh /Cone", "transform /CubeCopy"}));
}

TEST_F(SceneModeConnectorTest, TheBatchesCarryTheDocumentAsDescribed) {
  announce();
  setMaterialXml(connector_, u"Glass", kGlassXml);
  fill();
  sync();
  expectAllTaken();
  ASSERT_EQ(batches_.size(), 1u);
  const SentLists first = batches_[0];

  std::vector<std::vector<std::string>> materials;
  for (const auto& asset : first.materials) {
    materials.push_back(describe(*std::dynamic_pointer_cast<ms::Material>(asset)));
  }
  EXPECT_EQ(materials,
            (std::vector<std::vector<std::string>>{
                {"No Material 0", "diffuse_color 1 1 1 0", "type template_custom\\0", "KeyForFurniture No Material\\0"},
                {"Glass 1", "diffuse_color 0 0 1 0", "transparency_value 0.5", "type template_transparent\\0",
                 "KeyForFurniture Glass\\0"},
                {"Red 2", "roughness_value 0.5", "diffuse_color 1 0 0 0", "transparency_value 0",
                 "type template_custom\\0", "KeyForFurniture Red\\0"},
            }));

  const auto cache = find<ms::Mesh>(first.geometries, "/No Material_mtlCache");
  ASSERT_TRUE(cache);
  EXPECT_EQ(valuesOf(cache->indices), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(valuesOf(cache->counts), (std::vector<int32_t>{3}));
  EXPECT_EQ(valuesOf(cache->material_ids), (std::vector<int32_t>{0}));
  EXPECT_EQ(cache->points.size(), 3u);
  EXPECT_EQ(cache->visibility, 0xFFFFFFF8u);
  for (const char* path : {"/Cube", "/Cone"}) {
    SCOPED_TRACE(path);
    const auto mesh = find<ms::Mesh>(first.geometries, path);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->refine_settings.flags, (1u << 6) | (1u << 12));  // faces flipped (not Z-up), tangents
    EXPECT_TRUE(mesh->mesh_flags & ms::Mesh::kHasRefineSettings);
    EXPECT_EQ(mesh->points.size(), 6u);
    EXPECT_EQ(mesh->normals.size(), 6u);
    EXPECT_EQ(valuesOf(mesh->material_ids), (std::vector<int32_t>{2, 2}));  // Red
  }
  ASSERT_EQ(first.transforms.size(), 1u);
  const auto copy = find<ms::Transform>(first.transforms, "/CubeCopy");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->referencePath, "/Cube");
  EXPECT_EQ(copy->position.x, 3.0f);
  EXPECT_EQ(copy->position.y, 0.0f);
  EXPECT_TRUE(first.deleted.empty());
  ASSERT_EQ(ms::sceneSyncSender().propertyInfos.size(), 1u);
  EXPECT_EQ(ms::sceneSyncSender().propertyInfos[0]->name, "DCC_CONFIG");

  // The next sync builds every object again: each mesh goes out whole under a new order, and the
  // materials the document hands over again go out again.
  setMaterialXml(connector_, u"Glass", kGlassXml);
  fill();
  sync();
  ASSERT_EQ(batches_.size(), 2u);
  const SentLists second = batches_[1];
  EXPECT_EQ(second.materials.size(), 2u);
  EXPECT_TRUE(second.transforms.empty());
  EXPECT_TRUE(second.deleted.empty());
  ASSERT_EQ(second.geometries.size(), 2u);
  for (const char* path : {"/Cube", "/Cone"}) {
    SCOPED_TRACE(path);
    const auto before = find<ms::Mesh>(first.geometries, path);
    const auto after = find<ms::Mesh>(second.geometries, path);
    ASSERT_TRUE(before && after);
    EXPECT_NE(after, before);
    EXPECT_GT(after->order, before->order);
    EXPECT_EQ(after->points.size(), 6u);
    EXPECT_FALSE(after->mesh_flags & ms::Mesh::kUnchanged);
  }

  // A removed object that is not built again is deleted.
  removeObject(connector_, u"Cone");
  sync();
  ASSERT_EQ(batches_.size(), 3u);
  ASSERT_EQ(batches_[2].deleted.size(), 1u);
  EXPECT_EQ(batches_[2].deleted[0].path, "/Cone");
  expectAllTaken();
  const json deletes = server_.record()["deletes"];
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0]["entities"][0]["path"], "/Cone");

  int32_t others = 0, geometries = 0;
  connector_->engine.countChanges(others, geometries);
  EXPECT_EQ(others, 1);      // /CubeCopy
  EXPECT_EQ(geometries, 4);  // /Cube and the caches of No Material, Red and Glass
}

}  // namespace
}  // namespace Zv
