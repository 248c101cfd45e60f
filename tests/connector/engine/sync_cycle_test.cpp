// The engine driven through the mesh adapter over several sync cycles, as the document
// converter drives it: objects with material groups, instance copies, re-sent and removed objects.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/max_adapter.h"
#include "recording_sender.h"
#include "engine/zv_sync.h"

using namespace Zv;
using zv::test::SentBundle;

namespace {

const Matrix4 moved = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
const Matrix4 sheared = {1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// `count` triangles in the host's (x, y, z) order, the first vertex at (x, y, z).
std::vector<float> triangles(uint32_t count, float x = 1, float y = 2, float z = 3) {
  std::vector<float> positions;
  for (uint32_t t = 0; t < count; ++t) {
    for (float corner : {0.0f, 1.0f, 2.0f}) positions.insert(positions.end(), {x + corner, y, z + t});
  }
  return positions;
}

std::vector<std::u16string> instanceLine(const SentBundle& sent) {
  std::vector<std::u16string> line;
  for (const auto& i : sent.instances) line.push_back(i.name + u"|" + i.mesh + u"|" + i.material);
  return line;
}

class SyncCycleTest : public testing::Test {
 protected:
  SyncCycleTest() { engine_.setSender(&sender_); }

  void sendObject(const std::u16string& name, const Matrix4& matrix, std::initializer_list<std::u16string> keys,
                  uint32_t trianglesPerKey) {
    adapter_.beginNamedObject(name, matrix, name, true);
    for (const auto& key : keys) {
      const auto positions = triangles(trianglesPerKey);
      adapter_.addMesh(key, trianglesPerKey, positions.data(), nullptr, nullptr, CoordOrder::ZXY);
    }
    adapter_.finishObject();
  }

  ZvSync engine_;
  MaxAdapter adapter_{engine_};
  zv::test::RecordingSender sender_;
};

}  // namespace

TEST_F(SyncCycleTest, ObjectsCopiesAndRemovalsAcrossThreeCycles) {
  engine_.addMaterial(u"Unused", u"<Unused/>");

  // Cycle 1: a cube with a red group and a group without material, a sheared tree, two copies.
  sendObject(u"Cube", identityMatrix, {u"Red", u""}, 2);
  sendObject(u"Tree", sheared, {u"Bark/Wood"}, 1);
  adapter_.copyObjectInstances(u"Cube", u"CubeCopy", moved, u"CubeCopy");
  ASSERT_TRUE(engine_.syncRawWithPaths(true));

  const SentBundle& first = sender_.sends.at(0);
  EXPECT_EQ(instanceLine(first), (std::vector<std::u16string>{
                                     u"Cube|Cube_|No Material", u"Cube|Cube_Red|Red",
                                     u"Tree|@zvfix@0Tree_Bark/Wood|Bark@Wood", u"CubeCopy|Cube_|No Material",
                                     u"CubeCopy|Cube_Red|Red", u"@zv@gen@|@g@m@zv_|Bark@Wood",
                                     u"@zv@gen@|@g@m@zv_|No Material", u"@zv@gen@|@g@m@zv_|Red",
                                     u"@zv@gen@|@g@m@zv_|Unused"}));
  EXPECT_EQ(first.instances[3].matrix, moved);
  EXPECT_EQ(first.instances[2].matrix, identityMatrix);
  // Host (x, y, z) = (1, 2, 3) arrives as (z, x, y).
  const auto cubeRed = std::find(first.meshes.begin(), first.meshes.end(), u"Cube_Red") - first.meshes.begin();
  EXPECT_EQ(std::vector<float>(first.positions[cubeRed].begin(), first.positions[cubeRed].begin() + 3),
            (std::vector<float>{3, 1, 2}));

  const SceneBundle& bundle = engine_.bundle();
  EXPECT_EQ(bundle.instances.size(), 5u);
  EXPECT_EQ(bundle.instances[2]->matrix, sheared);
  EXPECT_FALSE(bundle.hasMesh(u"@g@m@zv_"));
  EXPECT_FALSE(bundle.hasMesh(u"@zvfix@0Tree_Bark/Wood"));

  // Cycle 2: the cube is re-sent with more triangles and without its untextured group.
  adapter_.removeObject(u"Cube");
  sendObject(u"Cube", identityMatrix, {u"Red"}, 4);
  ASSERT_TRUE(engine_.syncRaw(false));
  const SentBundle& second = sender_.sends.at(1);
  EXPECT_EQ(instanceLine(second), (std::vector<std::u16string>{
                                      u"Tree|@zvfix@0Tree_Bark/Wood|Bark@Wood", u"CubeCopy|Cube_|No Material",
                                      u"CubeCopy|Cube_Red|Red", u"Cube|Cube_Red|Red"}));
  EXPECT_EQ(bundle.getMesh(u"Cube_Red")->positions.size(), 4u * 9);
  EXPECT_EQ(bundle.getMesh(u"Cube_Red")->indices.size(), 12u);

  // Cycle 3: the copies and the tree are gone; their meshes leave with them.
  adapter_.removeObject(u"CubeCopy");
  adapter_.removeObject(u"Tree");
  ASSERT_TRUE(engine_.syncRaw(false));
  EXPECT_EQ(instanceLine(sender_.sends.at(2)), (std::vector<std::u16string>{u"Cube|Cube_Red|Red"}));
  std::vector<std::u16string> meshes;
  for (const auto& [name, mesh] : bundle.meshes) meshes.push_back(name);
  EXPECT_EQ(meshes, (std::vector<std::u16string>{u"Cube_Red"}));
  EXPECT_EQ(bundle.materials.size(), 4u) << "materials are never removed";
}
