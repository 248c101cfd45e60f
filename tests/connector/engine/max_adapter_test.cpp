/*
 * Drives MaxAdapter the way a converter does and checks what arrives in the scene bundle. An
 * object is begun with a matrix, geometry is added under group keys, and finishing turns each key
 * into a mesh and an instance; the adapter also remembers the instances by object name, for later
 * removal or copying. The tests cover that cycle, the names it gives, completion of missing
 * arrays, reordering of coordinates, and calls made out of order. Adapter and test share one
 * ZvSync, whose bundle holds the results and whose removedInstances collects what is to be
 * withdrawn.
 */
#include "engine/max_adapter.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <cstring>
#include <random>

using namespace Zv;

namespace {

// The two matrices differ in scale and in their last row, so an instance shows which call placed
// it.
const Matrix4 objectMatrix = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
const Matrix4 otherMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -5, 0, 5, 1};

// One triangle's arrays: the vertices (1, 2, 3), (4, 5, 6), (7, 8, 9), plus a per-call offset so
// that two calls can be told apart.
struct Triangle {
  // Only the positions take the offset: Triangle(100) starts at 101, while its normals still run
  // from -1 to -9. The UVs are eighths, which a float holds exactly, so they can be compared with
  // ==.
  explicit Triangle(float offset = 0) {
    for (int i = 0; i < 9; ++i) positions[i] = static_cast<float>(i + 1) + offset;
    for (int i = 0; i < 9; ++i) normals[i] = -static_cast<float>(i + 1);
    for (int i = 0; i < 6; ++i) uvs[i] = static_cast<float>(i + 1) / 8;
  }
  std::vector<float> positionVector() const { return {positions, positions + 9}; }
  float positions[9];
  float normals[9];
  float uvs[6];
};

// Exposes the coordinate reordering to the tests.
class ReorderingAdapter : public MaxAdapter {
 public:
  using MaxAdapter::exchangeCoord;
  using MaxAdapter::MaxAdapter;
};

// Each test gets a new pair of sync and adapter, so bundle indices start at 0.
class MaxAdapterTest : public ::testing::Test {
 protected:
  SceneBundle& bundle() { return sync.bundle(); }

  // Gives a bare pointer that does not keep the mesh alive; it is good for as long as the bundle
  // holds the mesh. Tests check it for null before use.
  const Mesh* mesh(const std::u16string& name) { return bundle().getMesh(name).get(); }

  // Keeps the bundle's order and shares ownership, so the instances found stay valid even if the
  // bundle drops them.
  std::vector<std::shared_ptr<Instance>> instancesOf(const std::u16string& meshName) {
    std::vector<std::shared_ptr<Instance>> found;
    for (const auto& instance : bundle().instances) {
      if (instance->mesh->name == meshName) found.push_back(instance);
    }
    return found;
  }

  // Begins `name` as the converter does (instance name = object name), adds one triangle per
  // key and finishes it.
  void buildObject(const std::u16string& name, std::initializer_list<std::u16string> keys,
                   const Matrix4& matrix = objectMatrix) {
    adapter.beginNamedObject(name, matrix, name, true);
    const Triangle triangle;
    // CoordOrder{0} names no reordering, so the coordinates arrive as given.
    for (const auto& key : keys) adapter.addTriangle(key, triangle.positions, triangle.normals, triangle.uvs, CoordOrder{0});
    adapter.finishObject();
  }

  // Has to come before the adapter, which is constructed with it and must be destroyed first.
  ZvSync sync;
  ReorderingAdapter adapter{sync};
};

}  // namespace

// Both calls land in the mesh "obj_k", object name and key joined by "_". The second triangle's
// indices start at 3, the number of vertices already there, which gives 0 to 5.
TEST_F(MaxAdapterTest, CallsWithOneKeyAppendToOneMeshIndexedInOrder) {
  const Triangle first(0), second(100);
  adapter.beginObject(u"obj", objectMatrix, true);
  adapter.addMesh(u"k", 1, first.positions, first.normals, first.uvs, CoordOrder{0});
  adapter.addMesh(u"k", 1, second.positions, second.normals, second.uvs, CoordOrder{0});
  adapter.finishObject();

  ASSERT_EQ(bundle().meshes.size(), 1u);
  const Mesh* built = mesh(u"obj_k");
  ASSERT_NE(built, nullptr);
  std::vector<float> positions = first.positionVector();
  for (float p : second.positionVector()) positions.push_back(p);
  EXPECT_EQ(built->positions, positions);
  // Six vertices with three floats each, and two UV values each below.
  EXPECT_EQ(built->normals.size(), 18u);
  EXPECT_EQ(built->uvs.size(), 12u);
  EXPECT_EQ(built->indices, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(built->extraBytes.empty());
  EXPECT_EQ(bundle().instances.size(), 1u);
}

// Replacing "_" in the object part leaves the first "_" of my@obj_B_x as the border between object
// and key. Normals and UVs may be null.
TEST_F(MaxAdapterTest, EachKeyGetsAMeshAndAnInstanceWithTheObjectsMatrixAndName) {
  adapter.beginNamedObject(u"my_obj", objectMatrix, u"placed", true);
  const Triangle triangle;
  adapter.addTriangle(u"A", triangle.positions, nullptr, nullptr, CoordOrder{0});
  adapter.addTriangle(u"B_x", triangle.positions, nullptr, nullptr, CoordOrder{0});
  adapter.finishObject();

  // The object's "_" become "@", the key stays as it is.
  for (const auto* name : {u"my@obj_A", u"my@obj_B_x"}) {
    const auto placed = instancesOf(name);
    // A UTF-16 string cannot be written to a narrow stream, so the message gives its length
    // instead: 8 for my@obj_A, 10 for my@obj_B_x.
    ASSERT_EQ(placed.size(), 1u) << "mesh of " << std::u16string(name).size() << " units";
    EXPECT_EQ(placed[0]->matrix, objectMatrix);
    EXPECT_EQ(placed[0]->name, u"placed");
  }
  EXPECT_EQ(bundle().instances.size(), 2u);
}

// The mesh name keeps the key's slash and only the material name changes it. An empty key is
// allowed too: its mesh is "obj_" and its material "No Material".
TEST_F(MaxAdapterTest, GroupKeyNamesTheMaterialWithSlashesAsAt) {
  const struct {
    std::u16string key;
    std::u16string meshName;
    std::u16string materialName;
  } cases[] = {
      {u"Metal/Steel", u"obj_Metal/Steel", u"Metal@Steel"},
      {u"", u"obj_", u"No Material"},
      {u"Wood", u"obj_Wood", u"Wood"},
  };
  for (const auto& c : cases) {
    // A new engine for each case, so instances[0] is the one this case placed.
    ZvSync engine;
    MaxAdapter local(engine);
    const Triangle triangle;
    local.beginObject(u"obj", objectMatrix, true);
    local.addTriangle(c.key, triangle.positions, nullptr, nullptr, CoordOrder{0});
    local.finishObject();

    ASSERT_EQ(engine.bundle().instances.size(), 1u);
    const Instance& placed = *engine.bundle().instances[0];
    EXPECT_EQ(placed.mesh->name, c.meshName);
    EXPECT_EQ(placed.material->name(), c.materialName);
    // The material is registered under the changed name, so a lookup with the slash form would be
    // a different key.
    EXPECT_TRUE(engine.bundle().hasMaterial(c.materialName));
  }
}

// Covers three ways in which arrays can be incomplete. Normals are kept for the whole mesh or not
// at all, UVs are filled with zeros, and a key without triangles still counts.
TEST_F(MaxAdapterTest, FinishingCompletesTheArraysOfEachMesh) {
  const Triangle triangle;
  adapter.beginObject(u"obj", objectMatrix, true);
  // Normals for one call only: not every vertex has one, so the mesh keeps none.
  adapter.addTriangle(u"partial", triangle.positions, triangle.normals, triangle.uvs, CoordOrder{0});
  // The same key as above, now without normals: 6 vertices but only 3 normals, so finishing drops
  // them all.
  adapter.addTriangle(u"partial", triangle.positions, nullptr, triangle.uvs, CoordOrder{0});
  // No UVs: two zeros per vertex.
  adapter.addTriangle(u"bare", triangle.positions, triangle.normals, nullptr, CoordOrder{0});
  // No triangles: an empty mesh that still gets its instance.
  adapter.addMesh(u"empty", 0, nullptr, nullptr, nullptr, CoordOrder{0});
  adapter.finishObject();

  const Mesh* partial = mesh(u"obj_partial");
  const Mesh* bare = mesh(u"obj_bare");
  const Mesh* empty = mesh(u"obj_empty");
  ASSERT_TRUE(partial && bare && empty);
  EXPECT_TRUE(partial->normals.empty());
  EXPECT_EQ(partial->positions.size(), 18u);
  EXPECT_EQ(bare->normals.size(), 9u);
  // Three vertices with two zeros each.
  EXPECT_EQ(bare->uvs, std::vector<float>(6, 0.0f));
  EXPECT_TRUE(empty->positions.empty());
  EXPECT_TRUE(empty->indices.empty());
  EXPECT_EQ(instancesOf(u"obj_empty").size(), 1u);
  EXPECT_EQ(bundle().instances.size(), 3u);
}

// Each row gives the first vertex (1, 2, 3) after reordering: order 4 takes the third, first and
// second value and yields (3, 1, 2). Orders outside 1 to 5, negative ones included, leave the
// coordinates as they are.
TEST_F(MaxAdapterTest, CoordinateOrderReordersPositionsAndNormalsButNeverUvs) {
  const struct {
    int32_t order;
    std::vector<float> firstVertex;
  } cases[] = {
      {1, {1, 3, 2}}, {2, {2, 1, 3}}, {3, {2, 3, 1}}, {4, {3, 1, 2}},
      {5, {3, 2, 1}}, {0, {1, 2, 3}}, {6, {1, 2, 3}}, {-1, {1, 2, 3}},
  };
  const Triangle triangle;
  for (const auto& c : cases) {
    ZvSync engine;
    MaxAdapter local(engine);
    local.beginObject(u"obj", objectMatrix, true);
    local.addTriangle(u"k", triangle.positions, triangle.normals, triangle.uvs, static_cast<CoordOrder>(c.order));
    local.finishObject();

    const auto built = engine.bundle().getMesh(u"obj_k");
    ASSERT_TRUE(built);
    EXPECT_EQ(std::vector<float>(built->positions.begin(), built->positions.begin() + 3), c.firstVertex)
        << "order " << c.order;
    // The test normals are the negated positions, so reordering them the same way must give the
    // negated expected vertex.
    std::vector<float> negated;
    for (float v : c.firstVertex) negated.push_back(-v);
    EXPECT_EQ(std::vector<float>(built->normals.begin(), built->normals.begin() + 3), negated) << "order " << c.order;
    EXPECT_EQ(built->uvs, std::vector<float>(triangle.uvs, triangle.uvs + 6)) << "order " << c.order;
  }
}

// The reordered values have to be written behind the vertices already gathered. Written from the
// start of the array, the second call would overwrite the first triangle.
TEST_F(MaxAdapterTest, ReorderedCallsAppendAfterTheVerticesBefore) {
  const Triangle first(0), second(100);
  adapter.beginObject(u"obj", objectMatrix, true);
  adapter.addMesh(u"k", 1, first.positions, first.normals, first.uvs, CoordOrder::ZXY);
  adapter.addMesh(u"k", 1, second.positions, second.normals, second.uvs, CoordOrder::ZXY);
  adapter.finishObject();

  const Mesh* built = mesh(u"obj_k");
  ASSERT_NE(built, nullptr);
  std::vector<float> positions, normals;
  for (const Triangle* t : {&first, &second}) {
    for (int v = 0; v < 3; ++v) {
      // ZXY puts the third value first: (1, 2, 3) becomes (3, 1, 2), and (101, 102, 103) becomes
      // (103, 101, 102).
      positions.insert(positions.end(), {t->positions[3 * v + 2], t->positions[3 * v], t->positions[3 * v + 1]});
      normals.insert(normals.end(), {t->normals[3 * v + 2], t->normals[3 * v], t->normals[3 * v + 1]});
    }
  }
  EXPECT_EQ(built->positions, positions);
  EXPECT_EQ(built->normals, normals);
}

TEST_F(MaxAdapterTest, IndexedCallsMoveTheirIndicesPastTheVerticesBefore) {
  // Four vertices but only three indices, so the shift of the second call shows what it counts:
  // vertices give 4, 5, 6, while indices would give 3, 4, 5.
  const float positions[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  const int32_t indices[3] = {0, 1, 2};
  adapter.beginObject(u"obj", objectMatrix, true);
  adapter.addIndexedMesh(u"k", 4, positions, nullptr, nullptr, 3, indices, CoordOrder::ZXY);
  adapter.addIndexedMesh(u"k", 4, positions, nullptr, nullptr, 3, indices, CoordOrder::ZXY);
  adapter.finishObject();

  const Mesh* built = mesh(u"obj_k");
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->indices, (std::vector<int32_t>{0, 1, 2, 4, 5, 6}));
  EXPECT_EQ(built->positions.size(), 24u);
  // The second vertex, (1, 0, 0), after ZXY.
  EXPECT_EQ((std::vector<float>(built->positions.begin() + 3, built->positions.begin() + 6)), (std::vector<float>{0, 1, 0}));
  // Eight vertices with two zeros each, since no UVs were given.
  EXPECT_EQ(built->uvs, std::vector<float>(16, 0.0f));
  EXPECT_TRUE(built->normals.empty());
}

// The mesh is refilled in place, so the first instance, which points at it, shows the new geometry
// too. Instances are not replaced: each build adds its own.
TEST_F(MaxAdapterTest, RebuildingAnObjectReplacesItsMeshesAndAddsInstances) {
  buildObject(u"obj", {u"k"});
  // A copy of the list that shares ownership, so the first instance can be recognised after the
  // second build.
  const auto first = bundle().instances;
  ASSERT_EQ(first.size(), 1u);
  const Mesh* stored = first[0]->mesh;

  adapter.beginNamedObject(u"obj", otherMatrix, u"again", true);
  const Triangle moved(50);
  adapter.addTriangle(u"k", moved.positions, nullptr, nullptr, CoordOrder{0});
  adapter.finishObject();

  // The same mesh object with the new arrays, and a second instance beside the first.
  EXPECT_EQ(mesh(u"obj_k"), stored);
  EXPECT_EQ(stored->positions, moved.positionVector());
  // The rebuild brings no normals, and those of the first build must not survive beside new
  // positions.
  EXPECT_TRUE(stored->normals.empty());
  ASSERT_EQ(bundle().instances.size(), 2u);
  EXPECT_EQ(bundle().instances[0], first[0]);
  EXPECT_EQ(bundle().instances[1]->matrix, otherMatrix);

  // Both stay remembered for the object until it is removed.
  adapter.removeObject(u"obj");
  // Both builds went by the same object name, so one removal withdraws the instances of both.
  EXPECT_EQ(sync.removedInstances,
            (std::unordered_set<const Instance*>{bundle().instances[0].get(), bundle().instances[1].get()}));
}

// Removal only enters the instances in sync.removedInstances; the bundle keeps them. An unknown
// name does nothing, and object b keeps its instance although it uses the same key "x".
TEST_F(MaxAdapterTest, RemovingHandsOnlyThatObjectsInstancesToTheEngineOnce) {
  buildObject(u"a", {u"x", u"y"});
  buildObject(u"b", {u"x"});
  ASSERT_EQ(bundle().instances.size(), 3u);

  adapter.removeObject(u"unknown");
  EXPECT_TRUE(sync.removedInstances.empty());

  adapter.removeObject(u"a");
  EXPECT_EQ(sync.removedInstances,
            (std::unordered_set<const Instance*>{bundle().instances[0].get(), bundle().instances[1].get()}));

  // The list is forgotten: a second removal adds nothing.
  sync.removedInstances.clear();
  adapter.removeObject(u"a");
  EXPECT_TRUE(sync.removedInstances.empty());
  EXPECT_EQ(bundle().instances.size(), 3u);  // the engine removes them in its next cycle
}

// Runs both copy calls through the same checks. A copy shares mesh and material with its original
// and takes its own matrix and name; addObjectCopy takes no name and places "/".
TEST_F(MaxAdapterTest, CopyingPlacesTheSourcesInstancesAgainForTheTarget) {
  buildObject(u"source", {u"x", u"Metal/Steel"});
  const auto originals = bundle().instances;

  const struct {
    const char* label;
    std::function<void()> copy;
    std::u16string expectedName;
  } cases[] = {
      {"copyObjectInstances", [&] { adapter.copyObjectInstances(u"source", u"target", otherMatrix, u"copy"); }, u"copy"},
      {"addObjectCopy", [&] { adapter.addObjectCopy(u"source", u"target", otherMatrix, 123); }, u"/"},
  };
  for (const auto& c : cases) {
    c.copy();
    // Two originals plus two copies. The copies follow in the order of the originals, which is why
    // index 2 + i matches originals[i].
    ASSERT_EQ(bundle().instances.size(), 4u) << c.label;
    for (size_t i = 0; i < 2; ++i) {
      const Instance& copy = *bundle().instances[2 + i];
      EXPECT_EQ(copy.mesh, originals[i]->mesh) << c.label;
      EXPECT_EQ(copy.material, originals[i]->material) << c.label;
      EXPECT_EQ(copy.matrix, otherMatrix) << c.label;
      EXPECT_EQ(copy.name, c.expectedName) << c.label;
    }

    // The copies are the target's: removing it withdraws them and nothing of the source.
    adapter.removeObject(u"target");
    EXPECT_EQ(sync.removedInstances,
              (std::unordered_set<const Instance*>{bundle().instances[2].get(), bundle().instances[3].get()}))
        << c.label;
    // Does the engine's part by hand, so the bundle is back to the two originals and the next case
    // finds the same counts and indices.
    bundle().removeInstances(sync.removedInstances);
    // Comes after the removal, which needs the set. The bare pointers left in it may belong to
    // destroyed instances by now.
    sync.removedInstances.clear();
  }
}

// Nothing may be remembered under the target's name either, so removing the target afterwards
// withdraws no instance.
TEST_F(MaxAdapterTest, CopyingFromAnUnknownSourcePlacesNothing) {
  buildObject(u"other", {u"x"});
  adapter.copyObjectInstances(u"missing", u"target", otherMatrix, u"copy");
  adapter.addObjectCopy(u"missing", u"target", otherMatrix, 0);
  EXPECT_EQ(bundle().instances.size(), 1u);
  adapter.removeObject(u"target");
  EXPECT_TRUE(sync.removedInstances.empty());
}

// An empty name is ignored as a whole: the matrix and instance name passed with it are lost, and
// the triangle goes to "obj" with what was set first.
TEST_F(MaxAdapterTest, AnEmptyNameKeepsThePreviousObjectCurrent) {
  const Triangle triangle;
  adapter.beginNamedObject(u"obj", objectMatrix, u"kept", true);
  adapter.beginObject(u"", otherMatrix, true);
  adapter.beginNamedObject(u"", otherMatrix, u"lost", true);
  adapter.addTriangle(u"k", triangle.positions, nullptr, nullptr, CoordOrder{0});
  adapter.finishObject();

  const auto placed = instancesOf(u"obj_k");
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0]->matrix, objectMatrix);
  EXPECT_EQ(placed[0]->name, u"kept");
}

// A mesh takes its name from the object that is open when it is first used, but its matrix,
// instance name and owner come from the object that is open at the finish.
TEST_F(MaxAdapterTest, MeshesOfAnUnfinishedObjectAreFinishedWithTheNext) {
  const Triangle triangle;
  adapter.beginNamedObject(u"first", objectMatrix, u"first", true);
  adapter.addTriangle(u"k", triangle.positions, nullptr, nullptr, CoordOrder{0});
  adapter.beginNamedObject(u"second", otherMatrix, u"second", true);
  adapter.addTriangle(u"j", triangle.positions, nullptr, nullptr, CoordOrder{0});
  adapter.finishObject();

  // Named when created, placed with the object current at the finish, and remembered for it.
  const auto early = instancesOf(u"first_k");
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0]->matrix, otherMatrix);
  EXPECT_EQ(early[0]->name, u"second");
  EXPECT_EQ(instancesOf(u"second_j").size(), 1u);
  adapter.removeObject(u"second");
  // The mesh begun under "first" is withdrawn along with "second", because that name was current
  // when both were placed.
  EXPECT_EQ(sync.removedInstances.size(), 2u);
}

// Finishing without an open object also clears what was gathered; otherwise "stray" would turn up
// as a second mesh of the next object.
TEST_F(MaxAdapterTest, MeshesGatheredWithNoObjectOpenAreDropped) {
  const Triangle triangle;
  adapter.addTriangle(u"stray", triangle.positions, nullptr, nullptr, CoordOrder{0});
  adapter.finishObject();
  EXPECT_TRUE(bundle().meshes.empty());
  EXPECT_TRUE(bundle().instances.empty());

  // Nor do they reach the next object.
  buildObject(u"obj", {u"k"});
  EXPECT_EQ(bundle().meshes.size(), 1u);
  EXPECT_EQ(bundle().instances.size(), 1u);
}

// Shows that the forwarding calls go through virtual functions, so a derived class sees them by
// overriding only the basic operations.
TEST_F(MaxAdapterTest, ForwardingOperationsReachOverridesThroughTheVirtualTable) {
  struct Recording : MaxAdapter {
    using MaxAdapter::MaxAdapter;
    void beginObject(const std::u16string& name, const Matrix4& matrix, bool flag) override {
      calls.push_back("beginObject");
      // The qualified name calls the base version directly; an unqualified call would come back to
      // this override without end.
      MaxAdapter::beginObject(name, matrix, flag);
    }
    void beginNamedObject(const std::u16string& name, const Matrix4& matrix, const std::u16string& instanceName,
                          bool flag) override {
      calls.push_back("beginNamedObject");
      MaxAdapter::beginNamedObject(name, matrix, instanceName, flag);
    }
    void addMesh(const std::u16string& key, uint32_t count, const float* p, const float* n, const float* u,
                 CoordOrder order) override {
      calls.push_back("addMesh " + std::to_string(count));
      MaxAdapter::addMesh(key, count, p, n, u, order);
    }
    std::vector<std::string> calls;
  };
  Recording recording(sync);
  const Triangle triangle;
  recording.beginObjectWithCount(u"a", objectMatrix, 5, true);
  recording.addTriangle(u"k", triangle.positions, nullptr, nullptr, CoordOrder{0});
  recording.finishObject();
  recording.beginNamedObjectWithCount(u"b", objectMatrix, 5, u"b", true);
  recording.finishObject();

  // The exact list also shows that beginObject and beginNamedObject do not call each other
  // virtually, since that would add an entry. addTriangle arrives as addMesh with a count of 1.
  EXPECT_EQ(recording.calls, (std::vector<std::string>{"beginObject", "addMesh 1", "beginNamedObject"}));
  // Object b received no key, so finishing it places nothing.
  EXPECT_EQ(bundle().instances.size(), 1u);
}

// A triangle needs 9 floats for positions, 9 for normals and 6 for UVs, so 1000 triangles reserve
// 9000, 9000 and 6000. Zero and negative counts reserve nothing; a negative one taken as unsigned
// would ask for a huge size.
TEST_F(MaxAdapterTest, TheTriangleCountReservesTheNewMeshesOfItsObjectOnly) {
  const struct {
    const char* label;
    int32_t count;
    size_t positions;
  } cases[] = {{"positive", 1000, 9000}, {"zero", 0, 0}, {"negative", -1, 0}};
  for (const auto& c : cases) {
    adapter.beginNamedObjectWithCount(u"obj", objectMatrix, c.count, u"obj", true);
    // meshFor creates the mesh without adding data, so the capacity seen is purely what was
    // reserved. The reference is used only before the object is finished.
    const Mesh& reserved = adapter.meshFor(u"k");
    EXPECT_EQ(reserved.positions.capacity(), c.positions) << c.label;
    EXPECT_EQ(reserved.normals.capacity(), c.positions) << c.label;
    EXPECT_EQ(reserved.uvs.capacity(), c.positions / 9 * 6) << c.label;
    adapter.finishObject();

    // The count ends with the object.
    adapter.beginObject(u"next", objectMatrix, true);
    // This object was begun without a count, so its new mesh must not take over the 1000 from
    // before.
    EXPECT_EQ(adapter.meshFor(u"k").positions.capacity(), 0u) << c.label;
    adapter.finishObject();
  }
}

// The bundle keeps the arrays themselves, so room reserved for more triangles than came is given back.
TEST_F(MaxAdapterTest, BuiltMeshesHoldNoRoomBeyondTheirData) {
  const Triangle triangle;
  // Room for 1000 triangles, of which only one comes: 9000 floats are reserved and 9 are used.
  adapter.beginNamedObjectWithCount(u"obj", objectMatrix, 1000, u"obj", true);
  adapter.addTriangle(u"k", triangle.positions, triangle.normals, triangle.uvs, CoordOrder::ZXY);
  adapter.finishObject();

  const Mesh* built = mesh(u"obj_k");
  ASSERT_NE(built, nullptr);
  // Equal to the data of one triangle, so the surplus is gone in the bundle too.
  EXPECT_EQ(built->positions.capacity(), 9u);
  EXPECT_EQ(built->normals.capacity(), 9u);
  EXPECT_EQ(built->uvs.capacity(), 6u);
}

// Works on bit patterns because float comparison cannot see the difference: -0 equals 0, and a NaN
// is unequal even to itself.
TEST_F(MaxAdapterTest, ExchangeCoordMovesBitsUnchanged) {
  // Negative zero, a quiet NaN with a payload and a signalling NaN: none may change on the way.
  const uint32_t patterns[3] = {0x80000000u, 0x7FC12345u, 0x7F800001u};
  float source[3];
  // Copying bytes sets the floats without any conversion, which could turn a signalling NaN into a
  // quiet one.
  std::memcpy(source, patterns, sizeof source);
  const struct {
    CoordOrder order;
    std::array<uint32_t, 3> written;
  } cases[] = {
      {CoordOrder::XZY, {patterns[0], patterns[2], patterns[1]}},
      {CoordOrder::ZXY, {patterns[2], patterns[0], patterns[1]}},
      {CoordOrder::ZYX, {patterns[2], patterns[1], patterns[0]}},
      {CoordOrder{0}, {0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu}},  // nothing written
      {CoordOrder{9}, {0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu}},
  };
  for (const auto& c : cases) {
    float destination[3];
    const uint32_t sentinel = 0xDEADBEEFu;
    // Fills the target with a known pattern, so that an order which writes nothing can be told
    // from one that writes something.
    for (float& f : destination) std::memcpy(&f, &sentinel, sizeof f);
    // For orders it does not know, the function leaves the target alone, so the unchanged copy the
    // adapter delivers for them is not made here.
    ReorderingAdapter::exchangeCoord(source, destination, 1, c.order);
    std::array<uint32_t, 3> written;
    std::memcpy(written.data(), destination, sizeof destination);
    EXPECT_EQ(written, c.written) << "order " << static_cast<int32_t>(c.order);
  }
}

// The fixed seed gives the same input on each run. Random bits include NaNs, so the results are
// compared as bytes.
TEST_F(MaxAdapterTest, ExchangeCoordOnALargeArrayMatchesASerialReordering) {
  const size_t count = 100000;
  std::mt19937 random(11);
  std::vector<float> source(3 * count);
  for (float& f : source) f = std::bit_cast<float>(static_cast<uint32_t>(random()));

  std::vector<float> destination(source.size(), 0.0f);
  ReorderingAdapter::exchangeCoord(source, destination, count, CoordOrder::YZX);

  std::vector<uint32_t> expected(source.size());
  for (size_t v = 0; v < count; ++v) {
    // YZX worked out by a plain loop: the vertex (x, y, z) becomes (y, z, x). The values are kept
    // as integers, so no float operation touches them.
    expected[3 * v] = std::bit_cast<uint32_t>(source[3 * v + 1]);
    expected[3 * v + 1] = std::bit_cast<uint32_t>(source[3 * v + 2]);
    expected[3 * v + 2] = std::bit_cast<uint32_t>(source[3 * v]);
  }
  EXPECT_EQ(std::memcmp(destination.data(), expected.data(), expected.size() * sizeof(float)), 0);

  // The count bounds the work: floats past 3 * count stay as they were.
  std::vector<float> partial(source.size(), 0.0f);
  // Half the vertices, 50000, fill the first 150000 floats. The source and target are longer, so a
  // reordering that went by their size would run on and change the last float.
  ReorderingAdapter::exchangeCoord(source, partial, count / 2, CoordOrder::YZX);
  EXPECT_EQ(std::memcmp(partial.data(), expected.data(), count / 2 * 3 * sizeof(float)), 0);
  EXPECT_EQ(partial.back(), 0.0f);
}
