// What the scene-protocol engine puts into its sender's lists, recorded at the sender (no server):
// the configuration record, the default material and the materials' cache meshes.
#include "scene_sync/zv_scene_sync.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "recording_scene_sender.h"
#include "scene_sync/scene_sync_adapter.h"

namespace Zv {
namespace {

using zv::test::RecordingSceneSender;

const char16_t* const kRedXml = u"<Material><Name>Red</Name><DiffuseColor>#FF0000</DiffuseColor></Material>";

std::string valueText(const ms::PropertyInfo& record) {
  return std::string(record.value.cdata(), record.value.cdata() + record.value.size());
}

std::string payloadText(const ms::MaterialProperty& property) {
  return std::string(property.payload.data(), property.payload.size());
}

template <class T>
std::vector<T> valuesOf(const mu::AlignedArray<T>& array) {
  return std::vector<T>(array.cdata(), array.cdata() + array.size());
}

std::shared_ptr<ms::Mesh> meshAt(const std::vector<ms::EntityPtr>& entities, const std::string& path) {
  for (const ms::EntityPtr& entity : entities) {
    if (entity->path == path) return std::dynamic_pointer_cast<ms::Mesh>(entity);
  }
  ADD_FAILURE() << "no mesh " << path;
  return nullptr;
}

struct BatchesTest : ::testing::Test {
  RecordingSceneSender sender;
  ZvSceneSync engine{sender};
  SceneSyncAdapter adapter{engine};

  void build(const std::u16string& name) {
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    adapter.beginObject(name, identityMatrix, true);
    adapter.addMesh(u"Red", 1, triangle, normals, nullptr, CoordOrder::ZXY);
    adapter.finishObject();
  }
};

// The record is built once per engine, from the header bag as it was at the first batch that
// sent anything, whether that batch went through or failed; later batches carry the same record.
TEST(ConfigRecord, IsBuiltOnceFromTheFirstBatchThatSentAnything) {
  for (const bool firstFails : {false, true}) {
    SCOPED_TRACE(firstFails ? "first batch failed" : "first batch went through");
    RecordingSceneSender sender;
    ZvSceneSync engine(sender);
    SceneSyncAdapter adapter(engine);
    engine.setName(u"/docs/a.c4d");
    sender.failNext = firstFails;
    EXPECT_EQ(engine.syncRaw(false), !firstFails);
    engine.setName(u"/docs/b.c4d");
    adapter.beginObject(u"Cube", identityMatrix, true);
    adapter.finishObject();
    ASSERT_TRUE(engine.syncRaw(false));

    ASSERT_EQ(sender.batches.size(), 2u);
    ASSERT_EQ(sender.batches[0].propertyInfos.size(), 1u);
    const ms::PropertyInfo& record = *sender.batches[0].propertyInfos[0];
    EXPECT_EQ(record.name, "DCC_CONFIG");
    EXPECT_EQ(record.type, 4);         // a text
    EXPECT_EQ(record.source_kind, 1);  // from the host application
    EXPECT_EQ(valueText(record), R"({"model_file_path":"/docs/a.c4d"})");
    ASSERT_EQ(sender.batches[1].propertyInfos.size(), 1u);
    EXPECT_EQ(sender.batches[1].propertyInfos[0], sender.batches[0].propertyInfos[0]);
    EXPECT_EQ(valueText(*sender.batches[1].propertyInfos[0]), R"({"model_file_path":"/docs/a.c4d"})");
  }
}

std::vector<std::string> leftPaths(const ms::AsyncSceneSender& sender) {
  std::vector<std::string> paths;
  for (const ms::Identifier& identifier : sender.leftPaths()) paths.push_back(identifier.path);
  return paths;
}

// A session of its own engine that converts a cube and one copy of it; the batches it sends
// (none, one that fails, one that goes through).
enum class Batches { none, failed, delivered };
void session(RecordingSceneSender& sender, const std::u16string& copy, Batches batches) {
  ZvSceneSync engine(sender);
  SceneSyncAdapter adapter(engine);
  adapter.beginObject(u"Cube", identityMatrix, true);
  adapter.finishObject();
  adapter.copyObjectInstances(u"Cube", copy, identityMatrix, u"");
  if (batches == Batches::none) return;
  sender.failNext = batches == Batches::failed;
  EXPECT_EQ(engine.syncRaw(false), batches == Batches::delivered);
}

// Each session has an engine of its own and names its instances anew. The next engine's first
// batch deletes what the last one had sent and it does not send again, and nothing is left over
// for a third.
TEST(EngineHandOver, TheNextEngineDeletesWhatTheLastOneSentUnlessItSendsItAgain) {
  RecordingSceneSender sender;
  session(sender, u"Copy1", Batches::delivered);
  session(sender, u"Copy2", Batches::delivered);

  ASSERT_EQ(sender.batches.size(), 2u);
  EXPECT_EQ(sender.batches[0].deleted, std::vector<std::string>{});
  EXPECT_EQ(sender.batches[1].deleted, std::vector<std::string>{"/Copy1"});
  EXPECT_EQ(sender.batches[1].geometryPaths(), (std::vector<std::string>{"/Cube", "/No Material_mtlCache"}));
  EXPECT_EQ(leftPaths(sender), (std::vector<std::string>{"/Copy2", "/Cube", "/No Material_mtlCache"}));
  EXPECT_EQ(sender.entityIds.size(), 3u);
}

// What an engine hands on is what the server may hold: a copy removed after the batch is still
// there and is left, one converted after it never reached the server and is not.
TEST(EngineHandOver, OnlyPathsABatchCarriedAreLeft) {
  RecordingSceneSender sender;
  {
    ZvSceneSync engine(sender);
    SceneSyncAdapter adapter(engine);
    adapter.beginObject(u"Cube", identityMatrix, true);
    adapter.finishObject();
    adapter.copyObjectInstances(u"Cube", u"Copy1", identityMatrix, u"");
    ASSERT_TRUE(engine.syncRaw(false));
    adapter.removeObject(u"Copy1");
    adapter.copyObjectInstances(u"Cube", u"Late", identityMatrix, u"");
  }
  EXPECT_EQ(leftPaths(sender), (std::vector<std::string>{"/Copy1", "/Cube", "/No Material_mtlCache"}));
}

// An engine none of whose batches went through gave the server nothing: the list it found stays
// as it was, in full and in order, however many such engines come and go, and the next engine
// that gets a batch through deletes exactly the last delivered session's leftovers.
TEST(EngineHandOver, AnEngineThatGotNoBatchThroughLeavesTheListAsItFoundIt) {
  RecordingSceneSender sender;
  session(sender, u"Copy1", Batches::delivered);
  const std::vector<std::string> left = {"/Copy1", "/Cube", "/No Material_mtlCache"};
  ASSERT_EQ(leftPaths(sender), left);

  session(sender, u"Copy2", Batches::none);  // an export
  EXPECT_EQ(leftPaths(sender), left);
  session(sender, u"Copy3", Batches::failed);
  EXPECT_EQ(leftPaths(sender), left);
  ASSERT_EQ(sender.batches.size(), 2u);
  EXPECT_EQ(sender.batches[1].deleted, std::vector<std::string>{"/Copy1"});  // it tried

  session(sender, u"Copy4", Batches::delivered);
  ASSERT_EQ(sender.batches.size(), 3u);
  EXPECT_EQ(sender.batches[2].deleted, std::vector<std::string>{"/Copy1"});
  EXPECT_EQ(leftPaths(sender), (std::vector<std::string>{"/Copy4", "/Cube", "/No Material_mtlCache"}));
}

TEST_F(BatchesTest, TheFirstBatchCarriesTheDefaultMaterialAndItsHiddenCacheTriangle) {
  ASSERT_TRUE(engine.syncRaw(false));
  ASSERT_EQ(sender.batches.size(), 1u);
  const RecordingSceneSender::Batch& batch = sender.batches[0];
  ASSERT_EQ(batch.materialNames(), std::vector<std::string>{"No Material 0"});
  const auto material = std::dynamic_pointer_cast<ms::Material>(batch.materials[0]);
  ASSERT_TRUE(material);
  ASSERT_EQ(material->properties.size(), 3u);
  EXPECT_EQ(material->properties[0].name, "diffuse_color");
  std::array<float, 4> white{};
  ASSERT_EQ(material->properties[0].payload.size(), sizeof(white));
  std::memcpy(white.data(), material->properties[0].payload.data(), sizeof(white));
  EXPECT_EQ(white, (std::array<float, 4>{1, 1, 1, 0}));
  EXPECT_EQ(material->properties[1].name, "type");
  EXPECT_EQ(payloadText(material->properties[1]), std::string("template_custom\0", 16));
  EXPECT_EQ(material->properties[2].name, "KeyForFurniture");
  EXPECT_EQ(payloadText(material->properties[2]), std::string("No Material\0", 12));

  ASSERT_EQ(batch.geometryPaths(), std::vector<std::string>{"/No Material_mtlCache"});
  const auto cache = meshAt(batch.geometries, "/No Material_mtlCache");
  ASSERT_TRUE(cache);
  // A triangle of area 1/2, so that no renderer culls it as degenerate and loses the material.
  const std::vector<mu::float3> points = valuesOf(cache->points);
  ASSERT_EQ(points.size(), 3u);
  const std::array<std::array<float, 3>, 3> expected = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((std::array<float, 3>{points[i].x, points[i].y, points[i].z}), expected[i]) << "point " << i;
  }
  EXPECT_EQ(valuesOf(cache->indices), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(valuesOf(cache->counts), std::vector<int32_t>{3});
  EXPECT_EQ(valuesOf(cache->material_ids), std::vector<int32_t>{0});
  EXPECT_EQ(cache->visibility, 0xFFFFFFF8u);  // hidden: bits 0 to 2 cleared
}

TEST_F(BatchesTest, AConvertedMaterialGetsACacheTriangleOfItsOwnId) {
  ASSERT_TRUE(engine.syncRaw(false));
  engine.addMaterial(u"", kRedXml);
  build(u"Cube");
  ASSERT_TRUE(engine.syncRaw(false));

  ASSERT_EQ(sender.batches.size(), 2u);
  const RecordingSceneSender::Batch& batch = sender.batches[1];
  EXPECT_EQ(batch.materialNames(), std::vector<std::string>{"Red 1"});
  EXPECT_EQ(batch.geometryPaths(), (std::vector<std::string>{"/Cube", "/Red_mtlCache"}));
  const auto cache = meshAt(batch.geometries, "/Red_mtlCache");
  ASSERT_TRUE(cache);
  EXPECT_EQ(valuesOf(cache->material_ids), std::vector<int32_t>{1});
  EXPECT_EQ(valuesOf(meshAt(batch.geometries, "/Cube")->material_ids), std::vector<int32_t>{1});
}

TEST(BundleVisibility, OnlyTheRenderedSwitchDecides) {
  const std::pair<uint32_t, bool> cases[] = {
      {0xFFFFFFFFu, true}, {0xFFFFFFF8u, false}, {0x00000004u, true}, {0xFFFFFFFBu, false},
      {0x00000003u, false}, {0x00000000u, false},
  };
  for (const auto& [visibility, rendered] : cases) {
    ms::Transform entity;
    entity.visibility = visibility;
    EXPECT_EQ(SceneSyncAdapter::isRendered(entity), rendered) << std::hex << visibility;
  }
}

}  // namespace
}  // namespace Zv
