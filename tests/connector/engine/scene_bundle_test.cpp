/*
 * Checks how a SceneBundle stores meshes and materials by name and keeps its instances in an
 * ordered list. Each test builds its own bundle, so no state passes between tests. Meshes and
 * materials go in before instances, because addInstance needs both names to be found already. A
 * refused add shows as a null pointer or false.
 */
#include "engine/scene_bundle.h"

#include <gtest/gtest.h>

using namespace Zv;

namespace {

// Lengths count floats, not vertices: 9 positions are three vertices, which need 6 uvs and either
// no normals or 9.
struct MeshShapeCase {
  size_t positions, normals, uvs;
  bool accepted;
};

std::shared_ptr<Mesh> addEmptyMesh(SceneBundle& bundle, const std::u16string& name) {
  return bundle.addMesh(name, {}, {}, {}, {}, {});
}

}  // namespace

TEST(SceneBundle, MeshShapeChecks) {
  // The refused shapes break one rule each: 3 normals for three vertices, 4 uvs where 6 are
  // needed, and 10 positions, which is no multiple of three.
  const MeshShapeCase cases[] = {
      {9, 0, 6, true}, {9, 9, 6, true}, {9, 3, 6, false}, {9, 0, 4, false}, {10, 0, 6, false}, {0, 0, 0, true},
  };
  for (const auto& c : cases) {
    SceneBundle bundle;
    std::vector<float> positions(c.positions), normals(c.normals), uvs(c.uvs);
    // std::move only casts, so the size check below holds only while addMesh takes its arrays by
    // reference and moves from them after its checks have passed.
    const auto mesh = bundle.addMesh(u"m", std::move(positions), std::move(normals), std::move(uvs), {}, {});
    EXPECT_EQ(mesh != nullptr, c.accepted) << c.positions << " " << c.normals << " " << c.uvs;
    if (!c.accepted) {
      EXPECT_EQ(positions.size(), c.positions) << "a refused add keeps the caller's arrays";
    }
  }
}

TEST(SceneBundle, DuplicateNamesAreRefusedAndTheStoredEntryKept) {
  SceneBundle bundle;
  bundle.addMesh(u"m", {1, 2, 3}, {}, {0, 0}, {}, {});
  EXPECT_EQ(bundle.addMesh(u"m", {4, 5, 6}, {}, {0, 0}, {}, {}), nullptr);
  EXPECT_EQ(bundle.getMesh(u"m")->positions, (std::vector<float>{1, 2, 3}));
  EXPECT_TRUE(bundle.addMaterial(std::make_shared<Material>(u"a", u"<first/>")));
  EXPECT_FALSE(bundle.addMaterial(std::make_shared<Material>(u"a", u"<second/>")));
  EXPECT_EQ(bundle.getMaterial(u"a")->toXml(), u"<first/>");
  // Both ways of adding a material share one set of names, so "a" is taken here too.
  EXPECT_EQ(bundle.addZvMaterial(u"a"), nullptr);
  EXPECT_EQ(bundle.getMesh(u"M"), nullptr);
}

TEST(SceneBundle, InstancesNeedTheirMeshAndMaterialAndMayShareNames) {
  SceneBundle bundle;
  addEmptyMesh(bundle, u"m");
  bundle.addMaterial(std::make_shared<Material>(u"a", u""));
  EXPECT_EQ(bundle.addInstance(u"missing", u"a", identityMatrix, u"i"), nullptr);
  EXPECT_EQ(bundle.addInstance(u"m", u"missing", identityMatrix, u"i"), nullptr);
  EXPECT_TRUE(bundle.instances.empty());
  EXPECT_NE(bundle.addInstance(u"m", u"a", identityMatrix, u"i"), nullptr);
  EXPECT_NE(bundle.addInstance(u"m", u"a", identityMatrix, u"i"), nullptr);
  EXPECT_EQ(bundle.instances.size(), 2u);
}

TEST(SceneBundle, RemoveInstancesKeepsTheOrderOfTheRest) {
  SceneBundle bundle;
  addEmptyMesh(bundle, u"m");
  bundle.addMaterial(std::make_shared<Material>(u"x", u""));
  for (const auto* name : {u"a", u"b", u"c", u"d"}) bundle.addInstance(u"m", u"x", identityMatrix, name);
  // Instances are picked by pointer, not name. Both pointers are read before the call, so indexes
  // 1 and 3 mean b and d of the full list.
  bundle.removeInstances({bundle.instances[1].get(), bundle.instances[3].get()});
  ASSERT_EQ(bundle.instances.size(), 2u);
  EXPECT_EQ(bundle.instances[0]->name, u"a");
  EXPECT_EQ(bundle.instances[1]->name, u"c");
}

TEST(SceneBundle, DropUnusedMeshesKeepsOnlyInstancedMeshes) {
  SceneBundle bundle;
  addEmptyMesh(bundle, u"used");
  addEmptyMesh(bundle, u"unused");
  bundle.addMaterial(std::make_shared<Material>(u"x", u""));
  // Copied before any instance exists, so both meshes count as unused. The drop empties only the
  // copy's container, leaving both meshes in the original for the second half.
  SceneBundle empty = bundle;
  empty.dropUnusedMeshes();
  EXPECT_TRUE(empty.meshes.empty());

  bundle.addInstance(u"used", u"x", identityMatrix, u"i");
  EXPECT_EQ(bundle.usedMeshes().size(), 1u);
  bundle.dropUnusedMeshes();
  EXPECT_EQ(bundle.meshes.size(), 1u);
  EXPECT_TRUE(bundle.hasMesh(u"used"));
}

TEST(SceneBundle, ACopySharesItsObjectsButNotItsContainers) {
  SceneBundle bundle;
  addEmptyMesh(bundle, u"m");
  bundle.addMaterial(std::make_shared<Material>(u"x", u""));
  bundle.addInstance(u"m", u"x", identityMatrix, u"i");
  SceneBundle copy = bundle;
  copy.instances[0]->matrix[12] = 42;
  EXPECT_EQ(bundle.instances[0]->matrix[12], 42);
  addEmptyMesh(copy, u"only in the copy");
  EXPECT_FALSE(bundle.hasMesh(u"only in the copy"));
  EXPECT_EQ(copy.formatVersion, 11);
}
