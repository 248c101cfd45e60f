#include "scene_sync/scene_sync_adapter.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "transport/scene_sync_sender.h"

namespace Zv {
namespace {

using Floats = std::vector<float>;

constexpr uint32_t kBakeBit = 1u << 2;
constexpr uint32_t kFlipFacesBit = 1u << 6;
constexpr uint32_t kTangentsBit = 1u << 12;

// An engine whose sender is never asked to send, and its adapter.
struct AdapterTest : ::testing::Test {
  ms::SceneSyncSender sender{1};
  ZvSceneSync engine{sender};
  std::unique_ptr<SceneSyncAdapter> adapter = std::make_unique<SceneSyncAdapter>(engine);

  // The finished meshes, in path order ("/No Material_mtlCache" left out).
  std::vector<std::shared_ptr<ms::Mesh>> meshes() {
    std::vector<std::shared_ptr<ms::Mesh>> list;
    for (const ms::EntityPtr& entity : engine.entities().collectAll()) {
      auto mesh = std::dynamic_pointer_cast<ms::Mesh>(entity);
      if (mesh && mesh->path != "/No Material_mtlCache") list.push_back(mesh);
    }
    return list;
  }
  std::shared_ptr<ms::Mesh> onlyMesh() {
    auto list = meshes();
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? nullptr : list[0];
  }
  // One triangle with the given positions and normals.
  void addTriangle(const std::u16string& material, const Floats& positions, const Floats& normals) {
    adapter->addMesh(material, 1, positions.data(), normals.data(), nullptr, CoordOrder::ZXY);
  }
};

const Floats kTriangle = {1, 2, 3, 4, 5, 6, 7, 8, 9};
const Floats kUpNormals = {0, 0, 1, 0, 0, 1, 0, 0, 1};

Floats pointsOf(const ms::Mesh& mesh) {
  Floats values;
  for (uint64_t i = 0; i < mesh.points.size(); ++i) {
    values.insert(values.end(), {mesh.points.cdata()[i].x, mesh.points.cdata()[i].y, mesh.points.cdata()[i].z});
  }
  return values;
}

Floats normalsOf(const ms::Mesh& mesh) {
  Floats values;
  for (uint64_t i = 0; i < mesh.normals.size(); ++i) {
    values.insert(values.end(), {mesh.normals.cdata()[i].x, mesh.normals.cdata()[i].y, mesh.normals.cdata()[i].z});
  }
  return values;
}

Floats uvsOf(const ms::Mesh& mesh) {
  Floats values;
  for (uint64_t i = 0; i < mesh.m_uv[0].size(); ++i) {
    values.insert(values.end(), {mesh.m_uv[0].cdata()[i].x, mesh.m_uv[0].cdata()[i].y});
  }
  return values;
}

// The vectors of each run, each written as often as the run says, one run after the other.
Floats repeated(std::initializer_list<std::pair<Floats, int>> runs) {
  Floats values;
  for (const auto& [vector, times] : runs) {
    for (int i = 0; i < times; ++i) values.insert(values.end(), vector.begin(), vector.end());
  }
  return values;
}

template <class T>
std::vector<T> valuesOf(const mu::AlignedArray<T>& array) {
  return std::vector<T>(array.cdata(), array.cdata() + array.size());
}

TEST_F(AdapterTest, CleanMatrixBecomesPositionRotationAndScale) {
  const Matrix4 matrix = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  adapter->beginNamedObject(u"Cube", matrix, u"inst", true);
  addTriangle(u"Red", kTriangle, kUpNormals);
  adapter->finishObject();

  const auto mesh = onlyMesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->path, "/Cube");
  EXPECT_FLOAT_EQ(mesh->position.x, 1);
  EXPECT_FLOAT_EQ(mesh->position.y, 2);
  EXPECT_FLOAT_EQ(mesh->position.z, 3);
  EXPECT_FLOAT_EQ(mesh->scale.x, 2);
  EXPECT_FLOAT_EQ(mesh->rotation.w, 1);
  EXPECT_EQ(pointsOf(*mesh), kTriangle);
  EXPECT_EQ(mesh->refine_settings.flags, kFlipFacesBit | kTangentsBit);
  EXPECT_EQ(mesh->visibility, ms::Transform::kVisibilityUnset);
}

TEST_F(AdapterTest, OtherMatricesAreBakedIntoPointsAndNormals) {
  struct Case {
    const char* what;
    Matrix4 matrix;
    Floats points;
    Floats normals;
  };
  const Floats axisNormals = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const Case cases[] = {
      // Points: x*row0 + y*row1 + z*row2 + row3. Normals by the rows row1 x row2 = (1, -1, 0),
      // row2 x row0 = (0, 1, 0), row0 x row1 = (0, 0, 1).
      {"sheared", {1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1},
       {8, 2, 3, 14, 5, 6, 20, 8, 9}, {1, -1, 0, 0, 1, 0, 0, 0, 1}},
      // Rows (0.0005, 0, 0), (0, 1, 0), (0, 0, 1): the cofactor rows (1, 0, 0), (0, 0.0005, 0),
      // (0, 0, 0.0005).
      {"tiny axis", {0.0005f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
       {0.0005f, 2, 3, 0.002f, 5, 6, 0.0035f, 8, 9}, {1, 0, 0, 0, 0.0005f, 0, 0, 0, 0.0005f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    adapter->beginObject(u"Skew", c.matrix, true);
    addTriangle(u"Red", kTriangle, axisNormals);
    adapter->finishObject();
    const auto mesh = onlyMesh();
    ASSERT_TRUE(mesh);
    EXPECT_FLOAT_EQ(mesh->position.x, 0);
    EXPECT_FLOAT_EQ(mesh->scale.x, 1);
    const Floats points = pointsOf(*mesh);
    const Floats normals = normalsOf(*mesh);
    for (size_t i = 0; i < 9; ++i) {
      EXPECT_FLOAT_EQ(points[i], c.points[i]) << i;
      EXPECT_FLOAT_EQ(normals[i], c.normals[i]) << i;
    }
    EXPECT_EQ(mesh->refine_settings.flags & kBakeBit, 0u);
    adapter->removeObject(u"Skew");
  }
}

TEST_F(AdapterTest, TrianglesAppendWithTheirMaterialIds) {
  adapter->beginObject(u"Cube", identityMatrix, true);
  addTriangle(u"Red", kTriangle, kUpNormals);
  const Floats two(18, 0.5f), twoNormals(18, 1.0f);
  adapter->addMesh(u"Blue", 2, two.data(), twoNormals.data(), nullptr, CoordOrder::ZXY);
  adapter->finishObject();

  const auto mesh = onlyMesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->points.size(), 9u);
  EXPECT_EQ(valuesOf(mesh->indices), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(valuesOf(mesh->counts), (std::vector<int32_t>{3, 3, 3}));
  // "No Material" holds 0, so the names asked for next get 1 and 2.
  EXPECT_EQ(valuesOf(mesh->material_ids), (std::vector<int32_t>{1, 2, 2}));
  EXPECT_EQ(mesh->m_uv[0].size(), 0u);
}

TEST_F(AdapterTest, IndexedMeshesAreMovedPastTheExistingPoints) {
  const Floats four(12, 1.0f), six(18, 2.0f), uvs(12, 0.25f);
  const int32_t indices[] = {0, 1, 2, 2, 3, 0};
  adapter->beginObject(u"Quad", identityMatrix, true);
  addTriangle(u"Red", kTriangle, kUpNormals);
  adapter->addIndexedMesh(u"Red", 4, four.data(), four.data(), uvs.data(), 6, indices, CoordOrder::ZXY);
  adapter->addIndexedMesh(u"Blue", 6, six.data(), six.data(), nullptr, 0, nullptr, CoordOrder::ZXY);
  adapter->addMesh(u"Blue", 1, kTriangle.data(), nullptr, nullptr, CoordOrder::ZXY);  // no normals
  adapter->finishObject();

  const auto mesh = onlyMesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->points.size(), 16u);
  EXPECT_EQ(valuesOf(mesh->indices),
            (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 5, 6, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(valuesOf(mesh->counts), (std::vector<int32_t>{3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(valuesOf(mesh->material_ids), (std::vector<int32_t>{1, 1, 1, 2, 2, 2}));
  // Each point keeps its own normal and UV: the groups without them get zeros in their place.
  EXPECT_EQ(normalsOf(*mesh), repeated({{{0, 0, 1}, 3}, {{1, 1, 1}, 4}, {{2, 2, 2}, 6}, {{0, 0, 0}, 3}}));
  EXPECT_EQ(uvsOf(*mesh), repeated({{{0, 0}, 3}, {{0.25f, 0.25f}, 4}, {{0, 0}, 9}}));
}

TEST_F(AdapterTest, AGroupWithNormalsAfterOneWithoutKeepsThemOnItsOwnPoints) {
  const Floats uvs = {1, 2, 3, 4, 5, 6};
  adapter->beginObject(u"Cube", identityMatrix, true);
  adapter->addMesh(u"Red", 1, kTriangle.data(), nullptr, nullptr, CoordOrder::ZXY);
  adapter->addMesh(u"Red", 1, kTriangle.data(), kUpNormals.data(), uvs.data(), CoordOrder::ZXY);
  adapter->finishObject();

  const auto mesh = onlyMesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(normalsOf(*mesh), repeated({{{0, 0, 0}, 3}, {{0, 0, 1}, 3}}));
  EXPECT_EQ(uvsOf(*mesh), (Floats{0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(AdapterTest, GroupsWrittenInPlaceJoinTheObjectInTheHostsAxisOrder) {
  adapter->beginObject(u"Cube", identityMatrix, true);
  addTriangle(u"Red", kTriangle, kUpNormals);
  Mesh& group = adapter->meshFor(u"Blue");  // (z, x, y) per vertex, unindexed
  group.positions = {3, 1, 2, 6, 4, 5, 9, 7, 8};
  group.normals = {1, 0, 0, 1, 0, 0, 1, 0, 0};
  group.uvs = {0, 0, 1, 0, 0, 1};
  adapter->finishObject();

  const auto mesh = onlyMesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(pointsOf(*mesh), (Floats{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(normalsOf(*mesh), (Floats{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
  // Two numbers a corner, as written: the group's after the zeros of the triangle given none.
  EXPECT_EQ(uvsOf(*mesh), (Floats{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(valuesOf(mesh->indices), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(valuesOf(mesh->material_ids), (std::vector<int32_t>{1, 2}));

  adapter->meshFor(u"Red").positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};  // with no object open
  adapter->finishObject();
  adapter->beginObject(u"Next", identityMatrix, true);
  adapter->finishObject();
  EXPECT_EQ(meshes()[1]->path, "/Next");
  EXPECT_EQ(meshes()[1]->points.size(), 0u);
}

// The face count given at the begin reserves room for three corners a face, so that appending
// does not grow the arrays again and again.
TEST_F(AdapterTest, TheFaceCountHintReservesTheArraysOnce) {
  adapter->beginObjectWithCount(u"Cube", identityMatrix, 100, true);
  addTriangle(u"Red", kTriangle, kUpNormals);
  adapter->finishObject();

  const auto mesh = onlyMesh();
  ASSERT_TRUE(mesh);
  EXPECT_GE(mesh->points.capacity(), 300u);
  EXPECT_GE(mesh->normals.capacity(), 300u);
  EXPECT_GE(mesh->indices.capacity(), 300u);
  EXPECT_GE(mesh->m_uv[0].capacity(), 300u);
  EXPECT_GE(mesh->material_ids.capacity(), 100u);
  EXPECT_GE(mesh->counts.capacity(), 100u);
}

TEST_F(AdapterTest, ABeginWhileOpenAddsToTheOpenObject) {
  adapter->beginObject(u"First", identityMatrix, true);
  adapter->beginObject(u"Second", identityMatrix, false);
  addTriangle(u"Red", kTriangle, kUpNormals);
  adapter->addObjectCopy(u"First", u"Ignored", identityMatrix, 1);
  adapter->finishObject();

  const auto mesh = onlyMesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->path, "/First");
  EXPECT_EQ(mesh->points.size(), 3u);
  EXPECT_EQ(engine.entities().collectAll().size(), 2u);  // the mesh and the default cache mesh
}

TEST_F(AdapterTest, HiddenObjectsAndInstancesLoseTheirVisibilitySwitches) {
  adapter->beginObject(u"Hidden", identityMatrix, false);
  adapter->finishObject();
  const Matrix4 moved = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
  adapter->addObjectCopy(u"Hidden", u"HiddenCopy", moved, 0);
  adapter->copyObjectInstances(u"Hidden", u"Copy", moved, u"Red");

  std::vector<std::shared_ptr<ms::Transform>> transforms;
  for (const ms::EntityPtr& entity : engine.entities().collectAll()) {
    if (!entity->isGeometry()) transforms.push_back(std::dynamic_pointer_cast<ms::Transform>(entity));
  }
  ASSERT_EQ(transforms.size(), 2u);
  EXPECT_EQ(transforms[0]->path, "/Copy");
  EXPECT_EQ(transforms[0]->referencePath, "/Hidden");
  EXPECT_EQ(transforms[0]->visibility, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(transforms[0]->position.x, 7);
  EXPECT_FLOAT_EQ(transforms[0]->position.z, 9);
  EXPECT_EQ(transforms[1]->path, "/HiddenCopy");
  EXPECT_EQ(transforms[1]->visibility, 0xFFFFFFF8u);
  EXPECT_EQ(onlyMesh()->visibility, 0xFFFFFFF8u);
}

TEST_F(AdapterTest, AZUpEngineLeavesTheFacesUnflipped) {
  engine.setUnits(1.0f, 2, 1);
  adapter->beginObject(u"Cube", identityMatrix, true);
  adapter->finishObject();
  EXPECT_EQ(onlyMesh()->refine_settings.flags, kTangentsBit);
}

TEST_F(AdapterTest, EachThreadBuildsItsOwnObject) {
  adapter->beginObject(u"Main", identityMatrix, true);
  std::thread other([&] {
    adapter->beginObject(u"Other", identityMatrix, true);
    const Floats two(18, 0.5f);
    adapter->addMesh(u"Red", 2, two.data(), two.data(), nullptr, CoordOrder::ZXY);
    adapter->finishObject();
  });
  other.join();
  addTriangle(u"Red", kTriangle, kUpNormals);
  adapter->finishObject();

  const auto list = meshes();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->path, "/Main");
  EXPECT_EQ(list[0]->points.size(), 3u);
  EXPECT_EQ(list[1]->path, "/Other");
  EXPECT_EQ(list[1]->points.size(), 6u);
}

TEST_F(AdapterTest, ANewAdapterNeverContinuesAnObjectLeftOpen) {
  adapter->beginObject(u"Abandoned", identityMatrix, true);
  adapter = std::make_unique<SceneSyncAdapter>(engine);
  adapter->beginObject(u"Fresh", identityMatrix, true);
  adapter->finishObject();
  EXPECT_EQ(onlyMesh()->path, "/Fresh");
}

TEST_F(AdapterTest, RemovingAnUnknownNameChangesNothing) {
  adapter->beginObject(u"Cube", identityMatrix, true);
  adapter->finishObject();
  adapter->removeObject(u"Sphere");
  EXPECT_TRUE(engine.entities().collectDeleted().empty());
  adapter->removeObject(u"Cube");
  ASSERT_EQ(engine.entities().collectDeleted().size(), 1u);
  EXPECT_EQ(engine.entities().collectDeleted()[0].path, "/Cube");
  EXPECT_TRUE(meshes().empty());
}

// Bundle mode: the entities go through the base adapter into the engine's scene bundle.
struct BundleModeTest : AdapterTest {
  BundleModeTest() { engine.setRefineEnabled(true); }

  const Instance& instance(size_t i) { return *engine.bundle().instances.at(i); }
};

constexpr float kHalfRoot2 = 0.70710678f;

TEST(InstanceMatrix, ScaleRotationAndPositionInTheRenderersAxes) {
  const struct {
    const char* label;
    mu::float3 position;
    mu::float4 rotation;
    mu::float3 scale;
    Matrix4 matrix;
  } cases[] = {
      {"moved only", {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -300, -100, 200, 1}},
      // 90 degrees about z, scale (2, 3, 4): rows 0 to 2 take sz, sx, sy.
      {"turned about z and scaled", {0.5f, -1, 2}, {0, 0, kHalfRoot2, kHalfRoot2}, {2, 3, 4},
       {4, 0, 0, 0, 0, 0, -2, 0, 0, 3, 0, 0, -200, -50, -100, 1}},
      {"turned about x", {0, 0, 0}, {kHalfRoot2, 0, 0, kHalfRoot2}, {1, 1, 1},
       {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    ms::Transform transform;
    transform.position = c.position;
    transform.rotation = c.rotation;
    transform.scale = c.scale;
    const Matrix4 matrix = SceneSyncAdapter::instanceMatrix(transform);
    for (size_t i = 0; i < matrix.size(); ++i) {
      EXPECT_NEAR(matrix[i], c.matrix[i], 1e-5) << c.label << ", element " << i;
    }
  }
}

TEST_F(BundleModeTest, TriangleSubmeshesBecomeBaseGroupsTurnedIntoTheRenderersAxes) {
  engine.materialId(u"Wood");  // id 1
  auto mesh = ms::Mesh::create();
  for (float i = 0; i < 4; ++i) {
    mesh->points.push_back({3 * i + 1, 3 * i + 2, 3 * i + 3});
    mesh->normals.push_back({i, 10 + i, 20 + i});
    mesh->m_uv[0].push_back({i, 5 + i});
  }
  for (const int32_t index : {0, 1, 2, 1, 3, 2}) mesh->indices.push_back(index);
  adapter->addSubmesh(*mesh, {6, 0, 2, 1});
  adapter->addSubmesh(*mesh, {3, 3, 1, 0});  // lines: nothing

  // Corners 2 3 1 2 1 0 (the index list read backwards).
  const Mesh& wood = adapter->meshFor(u"Wood");
  EXPECT_EQ(wood.positions, (Floats{-900, -700, 800, -1200, -1000, 1100, -600, -400, 500,  //
                                    -900, -700, 800, -600, -400, 500, -300, -100, 200}));
  EXPECT_EQ(wood.normals, (Floats{-22, -2, 12, -23, -3, 13, -21, -1, 11, -22, -2, 12, -21, -1, 11, -20, 0, 10}));
  EXPECT_EQ(wood.uvs, (Floats{2, 7, 3, 8, 1, 6, 2, 7, 1, 6, 0, 5}));
  EXPECT_TRUE(adapter->meshFor(u"No Material").positions.empty());
}

TEST_F(BundleModeTest, AFinishedObjectIsPlacedInTheBundleInsteadOfTracked) {
  const Matrix4 moved = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  adapter->beginNamedObject(u"Cube", moved, u"", true);
  addTriangle(u"Wood", kTriangle, kUpNormals);
  adapter->finishObject();
  adapter->beginObject(u"Hidden", identityMatrix, false);
  addTriangle(u"Wood", kTriangle, kUpNormals);
  adapter->finishObject();

  EXPECT_TRUE(meshes().empty());
  ASSERT_EQ(engine.bundle().instances.size(), 1u);
  EXPECT_EQ(instance(0).name, u"/Cube");
  EXPECT_EQ(instance(0).material->name(), u"Wood");
  EXPECT_EQ(instance(0).matrix, (Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -300, -100, 200, 1}));
  ASSERT_EQ(instance(0).mesh->name, u"/Cube_Wood");
  // The triangle (1, 2, 3), (4, 5, 6), (7, 8, 9), its faces flipped by the refinement (the engine
  // is not Z-up) and back by the reversal, so it starts at its second corner.
  EXPECT_EQ(instance(0).mesh->positions, (Floats{-600, -400, 500, -900, -700, 800, -300, -100, 200}));
}

// Units of 4 (a scale factor of 25): the converters scale every entity by 1/25 before it enters
// the bundle, so the case above comes out at 1/25 of its coordinates.
TEST_F(BundleModeTest, TheEnginesUnitsScaleObjectsAndCopiesOnTheirWayIn) {
  engine.setUnits(4.0f, 0, 0);
  const Matrix4 moved = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  adapter->beginObject(u"Cube", moved, true);
  addTriangle(u"Wood", kTriangle, kUpNormals);
  adapter->finishObject();
  const Matrix4 raised = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1};
  adapter->addObjectCopy(u"Cube", u"Copy", raised, 1);

  ASSERT_EQ(engine.bundle().instances.size(), 2u);
  const Floats positions = {-24, -16, 20, -36, -28, 32, -12, -4, 8};
  const Matrix4 cubeMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -12, -4, 8, 1};
  const Matrix4 copyMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -4, 0, 0, 1};
  ASSERT_EQ(instance(0).mesh->positions.size(), positions.size());
  for (size_t i = 0; i < positions.size(); ++i) EXPECT_NEAR(instance(0).mesh->positions[i], positions[i], 1e-4) << i;
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_NEAR(instance(0).matrix[i], cubeMatrix[i], 1e-5) << "object, element " << i;
    EXPECT_NEAR(instance(1).matrix[i], copyMatrix[i], 1e-5) << "copy, element " << i;
  }
}

TEST_F(BundleModeTest, InstancesAreBaseCopiesAndRemovalWithdrawsThem) {
  adapter->beginObject(u"Cube", identityMatrix, true);
  addTriangle(u"Wood", kTriangle, kUpNormals);
  adapter->finishObject();
  const Matrix4 raised = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1};
  adapter->addObjectCopy(u"Cube", u"Copy", raised, 1);

  EXPECT_EQ(engine.entities().collectAll().size(), 1u);  // the default cache mesh only
  ASSERT_EQ(engine.bundle().instances.size(), 2u);
  EXPECT_EQ(instance(1).name, u"/Copy");
  EXPECT_EQ(instance(1).mesh, instance(0).mesh);
  EXPECT_EQ(instance(1).matrix, (Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -100, 0, 0, 1}));

  adapter->removeObject(u"Cube");
  EXPECT_EQ(engine.removedInstances, (std::unordered_set<const Instance*>{&instance(0)}));
  adapter->removeObject(u"Copy");
  EXPECT_EQ(engine.removedInstances, (std::unordered_set<const Instance*>{&instance(0), &instance(1)}));
  adapter->removeObject(u"Copy");  // withdrawn already: the table has forgotten it
  EXPECT_EQ(engine.removedInstances.size(), 2u);
}

TEST_F(BundleModeTest, MaterialXmlGoesIntoTheBundleOnceByName) {
  const std::u16string red = u"<Material><Name>Red</Name><DiffuseColor>#FF0000</DiffuseColor></Material>";
  engine.addMaterial(u"paint/red", red);
  engine.addMaterial(u"paint/red", u"<Material><Name>Other</Name></Material>");

  ASSERT_EQ(engine.bundle().materials.size(), 1u);
  const auto& [name, material] = *engine.bundle().materials.begin();
  EXPECT_EQ(name, u"paint@red");
  EXPECT_EQ(material->toXml(), red);
  EXPECT_EQ(material->toMsMaterial(name), nullptr);  // raw XML
  EXPECT_EQ(engine.entities().collectAll().size(), 1u);  // no cache mesh: nothing was converted
}

}  // namespace
}  // namespace Zv
