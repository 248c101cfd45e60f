/*
 * Drives a scene-sync engine through its adapter and checks what reaches a recording HTTP scene
 * server, batch by batch. Objects go in through the adapter, materials and settings straight into
 * the engine, and syncRaw turns whatever has changed into requests made by the sender. The fixture
 * then reads back only what the server recorded since its previous look, so each test must consume
 * one batch before it can judge the next. Some checks look past the wire at the entities the
 * engine tracks or the records the sender holds, for values the server's record is not asked for.
 */
#include "scene_sync/zv_scene_sync.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../../scene_protocol/transport/scene_server_fixture.h"
#include "engine/zv_material.h"
#include "scene_sync/scene_sync_adapter.h"
#include "transport/scene_sync_sender.h"

namespace Zv {
namespace {

using nlohmann::json;
using zv::test::SceneServerFixture;

const char16_t* const kRedXml =
    u"<Material><Name>Red</Name><Opacity>1</Opacity><DiffuseColor>#FF0000</DiffuseColor>"
    u"<TintColor>#FFFFFF</TintColor><Roughness>0.5</Roughness></Material>";

// What one batch carried: the members of its set messages and deletes, gathered.
struct Batch {
  json assets = json::array();
  json entities = json::array();
  json propertyInfos = json::array();
  json deletes = json::array();
  // One entry for each set message rather than one for the batch, so a test can check that every
  // message carried the same settings.
  std::vector<json> settings;

  // "kind path" of each entity, in arrival order.
  std::vector<std::string> entityNames() const {
    std::vector<std::string> names;
    for (const json& entity : entities)
      names.push_back(entity["kind"].get<std::string>() + " " + entity["path"].get<std::string>());
    return names;
  }
  std::vector<std::string> assetNames() const {
    std::vector<std::string> names;
    for (const json& asset : assets)
      names.push_back(asset["name"].get<std::string>() + " " + std::to_string(asset["id"].get<int>()));
    return names;
  }
  std::vector<std::string> deletedPaths() const {
    std::vector<std::string> paths;
    for (const json& entity : deletes) paths.push_back(entity["path"]);
    return paths;
  }
};

// The names of a material's properties, in order.
json propertyNames(const json& material) {
  json names = json::array();
  for (const json& property : material["properties"]) names.push_back(property["name"]);
  return names;
}

// An engine and its adapter sending to the stand-in's scene server.
struct EngineTest : ::testing::Test {
  // The declaration order matters: the sender is built from the running server's settings, the
  // engine from the sender and the adapter from the engine. Destruction runs the other way, so
  // nothing outlives what it was built on.
  SceneServerFixture server;
  ms::SceneSyncSender sender{5, server.settings()};
  ZvSceneSync engine{sender};
  SceneSyncAdapter adapter{engine};
  // Positions in the server's record up to which sent() has already read. They start at 0 and only
  // sent() moves them.
  size_t setsSeen = 0;
  size_t deletesSeen = 0;

  // One triangle object named `name` with material `material`.
  void build(const std::u16string& name, const std::u16string& material = u"Red", float x = 0) {
    // The position goes into the matrix alone, in its last row, while the triangle's own points
    // stay the same. Building the same name with x = 5 therefore changes the transform and not the
    // mesh data.
    const Matrix4 matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    adapter.beginNamedObject(name, matrix, u"", true);
    // The count is in triangles: 1 triangle is 3 corners of 3 floats, hence the 9 floats in each
    // array.
    adapter.addMesh(material, 1, triangle, normals, nullptr, CoordOrder::ZXY);
    adapter.finishObject();
  }
  // As the document conversion does it: removed, then built again.
  void rebuild(const std::u16string& name) {
    // The removal is what makes the mesh go out again. Building over an object that is still
    // there, with the same points, sends at most its transform.
    adapter.removeObject(name);
    build(name);
  }
  // What the server recorded since the last call.
  Batch sent() {
    const json record = server.record();
    // The server's record covers its whole life, so these two checks look at every request so far
    // and not just the new ones. A test that wants refused requests has to send them to a server
    // of its own.
    EXPECT_TRUE(record["errors"].empty()) << record["errors"].dump();
    for (const json& request : record["requests"]) EXPECT_EQ(request["status"], 200) << request.dump();
    Batch batch;
    for (size_t i = setsSeen; i < record["sets"].size(); ++i) {
      const json& set = record["sets"][i];
      for (const json& asset : set["assets"]) batch.assets.push_back(asset);
      for (const json& entity : set["entities"]) batch.entities.push_back(entity);
      for (const json& info : set["propertyInfos"]) batch.propertyInfos.push_back(info);
      batch.settings.push_back(set["settings"]);
    }
    for (size_t i = deletesSeen; i < record["deletes"].size(); ++i) {
      for (const json& entity : record["deletes"][i]["entities"]) batch.deletes.push_back(entity);
    }
    // Moving the positions on is what makes the next call start at the new messages. If the first
    // batch took 3 sets, the next call begins at index 3.
    setsSeen = record["sets"].size();
    deletesSeen = record["deletes"].size();
    return batch;
  }
  ms::EntityPtr entity(const std::string& path) {
    // Searches what the engine tracks, not what the server received, so an entity is found here
    // whether or not it has been sent.
    for (const ms::EntityPtr& tracked : engine.entities().collectAll()) {
      if (tracked->path == path) return tracked;
    }
    // Records a failure but lets the test go on, so callers have to cope with the null: orderOf
    // turns it into 0, and the mesh checks assert on the cast pointer.
    ADD_FAILURE() << "no entity " << path;
    return nullptr;
  }
  int32_t orderOf(const std::string& path) {
    const auto transform = std::dynamic_pointer_cast<ms::Transform>(entity(path));
    return transform ? transform->order : 0;
  }
};

TEST_F(EngineTest, TheFirstBatchCarriesTheDefaultMaterialTheDocumentAndTheConfigOnce) {
  engine.setUnits(2.0f, 1, 0);
  engine.setName(u"/docs/a.c4d");
  // The name inside the XML is the one that counts: the material comes out as "Red 1", and
  // "ignored" appears nowhere.
  engine.addMaterial(u"ignored", kRedXml);
  build(u"Cube");
  adapter.copyObjectInstances(u"Cube", u"CubeCopy", identityMatrix, u"Red");
  ASSERT_TRUE(engine.syncRaw(false));

  const Batch batch = sent();
  ASSERT_EQ(batch.assetNames(), (std::vector<std::string>{"No Material 0", "Red 1"}));
  EXPECT_EQ(propertyNames(batch.assets[0]), json({"diffuse_color", "type", "KeyForFurniture"}));
  EXPECT_EQ(propertyNames(batch.assets[1]),
            json({"roughness_value", "diffuse_color", "transparency_value", "type", "KeyForFurniture"}));
  // Red's cache mesh stands before the cube because the material was added before the cube was
  // built. The copy goes out as a bare transform, without a mesh of its own.
  ASSERT_EQ(batch.entityNames(), (std::vector<std::string>{"mesh /No Material_mtlCache", "mesh /Red_mtlCache",
                                                           "mesh /Cube", "transform /CubeCopy"}));
  EXPECT_EQ(batch.entities[0]["points"], 3);
  EXPECT_EQ(batch.entities[0]["indices"], 3);
  const auto cache = std::dynamic_pointer_cast<ms::Mesh>(entity("/No Material_mtlCache"));
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->visibility, 0xFFFFFFF8u);
  ASSERT_EQ(cache->material_ids.size(), 1u);
  EXPECT_EQ(cache->material_ids.cdata()[0], 0);
  // The value is JSON text inside a JSON string, so its quotes are escaped once more for the
  // parser; the raw literal passes the backslashes through untouched.
  EXPECT_EQ(batch.propertyInfos, json::parse(R"([{"name": "DCC_CONFIG", "sourceKind": 1, "type": 4,
                                                  "value": "{\"model_file_path\":\"/docs/a.c4d\"}"}])"));
  // The unit of 2 set above arrives as a scale factor of 100 / 2 = 50, in every set message of the
  // batch.
  for (const json& settings : batch.settings)
    EXPECT_EQ(settings, json::parse(R"({"coordinateSystem": 1, "scaleFactor": 50.0})"));
  EXPECT_TRUE(batch.deletes.empty());

  ASSERT_EQ(sender.propertyInfos.size(), 1u);
  const auto& value = sender.propertyInfos[0]->value;
  // The string is built from the array's full size, so a terminating zero in the stored value
  // would make the comparison fail.
  EXPECT_EQ(std::string(value.cdata(), value.cdata() + value.size()), R"({"model_file_path":"/docs/a.c4d"})");
}

TEST_F(EngineTest, LaterBatchesResendRebuiltMeshesDeleteRemovedOnesAndSkipUnchanged) {
  build(u"Cube");
  build(u"Sphere");
  ASSERT_TRUE(engine.syncRaw(false));
  // The result is dropped on purpose: the call checks the first batch and steps past it, so the
  // next sent() shows the second batch alone.
  sent();
  const int32_t firstOrder = orderOf("/Cube");

  rebuild(u"Cube");
  adapter.removeObject(u"Sphere");
  ASSERT_TRUE(engine.syncRaw(false));
  const Batch second = sent();
  EXPECT_EQ(second.entityNames(), (std::vector<std::string>{"mesh /Cube"}));
  // The rebuilt mesh keeps its path but gets a higher order than the one it replaces.
  EXPECT_GT(orderOf("/Cube"), firstOrder);
  EXPECT_EQ(second.deletedPaths(), (std::vector<std::string>{"/Sphere"}));
  EXPECT_TRUE(second.assets.empty());
  EXPECT_EQ(second.propertyInfos.size(), 1u);  // the one record goes out with every batch

  const size_t requests = server.targets().size();
  ASSERT_TRUE(engine.syncRaw(false));
  EXPECT_EQ(server.targets().size(), requests);  // nothing changed: nothing sent
}

TEST_F(EngineTest, AnObjectMovedWithoutRemovalSendsOnlyItsTransform) {
  build(u"Cube");
  ASSERT_TRUE(engine.syncRaw(false));
  sent();
  build(u"Cube", u"Red", 5);
  ASSERT_TRUE(engine.syncRaw(false));
  EXPECT_EQ(sent().entityNames(), (std::vector<std::string>{"transform /Cube"}));
}

TEST_F(EngineTest, AFailedBatchIsRepeatedInFullByTheNextSend) {
  build(u"Cube");
  build(u"Sphere");
  ASSERT_TRUE(engine.syncRaw(false));
  sent();
  rebuild(u"Cube");
  adapter.removeObject(u"Sphere");
  engine.addMaterial(u"", kRedXml);

  // The fault names no target and holds onwards from the first request, so every request of this
  // attempt gets a 500. The server is a separate one, which keeps the refusals out of the record
  // that sent() checks.
  SceneServerFixture refusing(
      json::parse(R"({"faults": [{"at": 1, "do": "status", "status": 500, "onwards": true}]})"));
  sender.serverSettings = refusing.settings();
  EXPECT_FALSE(engine.syncRaw(false));
  sender.serverSettings = server.settings();
  // Nothing is built, removed or added between the two sends, so all that arrives now was still
  // pending after the failure: the material, its new cache, the rebuilt mesh and the delete.
  ASSERT_TRUE(engine.syncRaw(false));

  const Batch repeated = sent();
  EXPECT_EQ(repeated.assetNames(), (std::vector<std::string>{"Red 1"}));
  EXPECT_EQ(repeated.entityNames(), (std::vector<std::string>{"mesh /Cube", "mesh /Red_mtlCache"}));
  EXPECT_EQ(repeated.deletedPaths(), (std::vector<std::string>{"/Sphere"}));
}

TEST_F(EngineTest, AMaterialAddedAgainGoesOutAgainWithoutItsCache) {
  engine.addMaterial(u"", kRedXml);
  ASSERT_TRUE(engine.syncRaw(false));
  sent();
  // The XML is the same as before, yet adding it is enough to send the material again. It keeps id
  // 1, since ids go by name.
  engine.addMaterial(u"", kRedXml);
  ASSERT_TRUE(engine.syncRaw(false));
  const Batch again = sent();
  EXPECT_EQ(again.assetNames(), (std::vector<std::string>{"Red 1"}));
  EXPECT_TRUE(again.entities.empty());  // the cache mesh is as sent
}

TEST_F(EngineTest, TheBundlesConnectorMaterialsGoOutWithTheirPropertiesEverySendTheyArePut) {
  engine.materialVersion = ZvSync::propertyMaterials;
  const auto putWood = [&] {
    engine.bundle().addZvMaterial(u"Wood")->setFloat(u"roughness", 0.5f);
    // An XML material put in the bundle next to the property one. With materialVersion at
    // propertyMaterials it does not go out: the batches below name only Wood beside the default
    // material.
    engine.bundle().addMaterial(std::make_shared<Material>(u"Raw", u"<Material><Name>Raw</Name></Material>"));
  };
  putWood();
  build(u"Cube", u"Wood");
  ASSERT_TRUE(engine.syncRaw(false));
  const Batch first = sent();
  ASSERT_EQ(first.assetNames(), (std::vector<std::string>{"No Material 0", "Wood 1"}));
  EXPECT_EQ(propertyNames(first.assets[1]), json({"KeyForFurniture", "type", "roughness"}));
  // Wood's cache follows the cube here, unlike that of a material added before the build, because
  // the bundle's materials are taken up only during the sync.
  EXPECT_EQ(first.entityNames(),
            (std::vector<std::string>{"mesh /No Material_mtlCache", "mesh /Cube", "mesh /Wood_mtlCache"}));
  const auto cache = std::dynamic_pointer_cast<ms::Mesh>(entity("/Wood_mtlCache"));
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->material_ids.cdata()[0], 1);
  // The sync empties the bundle, Raw included, so a material has to be put again before it can go
  // out again.
  EXPECT_TRUE(engine.bundle().materials.empty());

  putWood();  // as before: only the mark sends it
  ASSERT_TRUE(engine.syncRaw(false));
  const Batch second = sent();
  EXPECT_EQ(second.assetNames(), (std::vector<std::string>{"Wood 1"}));
  EXPECT_TRUE(second.entities.empty());

  const size_t requests = server.targets().size();
  ASSERT_TRUE(engine.syncRaw(false));
  EXPECT_EQ(server.targets().size(), requests);
}

TEST_F(EngineTest, ALaterEngineReplacesTheConfigRecordOfTheSender) {
  ASSERT_TRUE(engine.syncRaw(false));
  {
    ZvSceneSync next(sender);
    next.setName(u"/docs/b.c4d");
    ASSERT_TRUE(next.syncRaw(false));
  }
  // Both engines share one sender, and the second one's record takes the place of the first's
  // instead of joining it. It also stays after the second engine is gone, as that engine's scope
  // has ended by now.
  ASSERT_EQ(sender.propertyInfos.size(), 1u);
  const auto& value = sender.propertyInfos[0]->value;
  EXPECT_EQ(std::string(value.cdata(), value.cdata() + value.size()), R"({"model_file_path":"/docs/b.c4d"})");
  // Called only for its checks that the server could read every request and answered each with
  // 200.
  sent();
}

TEST_F(EngineTest, AUnitWithoutAUsableScaleKeepsTheUnitsBefore) {
  engine.setUnits(4.0f, 1, 0);
  const ms::ConverterList converters = engine.converters();
  EXPECT_EQ(converters.size(), 2u);  // the scale by 1/25 and the X mirror
  for (const float unit :
       {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(unit);
    // The second argument differs from the 1 set before, so the checks also show that a refused
    // unit drops the whole call: the coordinate system stays 1 along with the scale of 100 / 4 =
    // 25.
    engine.setUnits(unit, 3, 0);
    EXPECT_EQ(engine.converters(), converters);
  }
  ASSERT_TRUE(engine.syncRaw(false));
  for (const json& settings : sent().settings)
    EXPECT_EQ(settings, json::parse(R"({"coordinateSystem": 1, "scaleFactor": 25.0})"));
}

TEST_F(EngineTest, EntitiesAreCountedByKindOnTopOfTheCounters) {
  build(u"Cube");
  build(u"Sphere");
  adapter.copyObjectInstances(u"Cube", u"CubeCopy", identityMatrix, u"");
  // Starting values other than 0 show that the counts are added to the caller's and do not
  // overwrite them: 10 + 1 transform and 20 + 3 meshes. Red adds no cache, as the builds only name
  // it and no material of that name was added.
  int32_t others = 10, geometries = 20;
  engine.countChanges(others, geometries);
  EXPECT_EQ(others, 11);
  EXPECT_EQ(geometries, 23);  // the two meshes and the default material's cache
}

TEST_F(EngineTest, MaterialIdsAreHandedOutInOrderAndNamedBack) {
  // The default material already holds id 0, so the first new name gets 1. Asking for an unknown
  // name hands out the next id, while a known one such as Wood gets its old id back.
  EXPECT_EQ(engine.materialId(u"No Material"), 0);
  EXPECT_EQ(engine.materialId(u"Wood"), 1);
  EXPECT_EQ(engine.materialId(u"Steel"), 2);
  EXPECT_EQ(engine.materialId(u"Wood"), 1);
  EXPECT_EQ(engine.materialNameById(2), u"Steel");
  // Id 3 has not been handed out, and looking it up gives an empty name without creating anything
  // the test would see as an error.
  EXPECT_EQ(engine.materialNameById(3), u"");
}

}  // namespace
}  // namespace Zv
