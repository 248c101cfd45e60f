/*
 * Feeds small hand-built polygon objects through mesh extraction and checks the resulting
 * triangles, groups, normals and uvs. The fixture owns one document, session and connector for
 * each test; the tests build geometry and tags in the document, then call the fixture's load,
 * directly or through its triangle counter. That call collects the object, opens it on the
 * connector, extracts it and closes it, in that order, and then reads the meshes from the
 * connector's bundle. The expectations rest on two conventions: a quad's corners a, b, c, d arrive
 * as c, b, a, d, c, a, and a host vector (x, y, z) is written (z, x, y).
 */
#include "conversion/mesh_extraction.h"

#include <gtest/gtest.h>

#include <map>

#include "conversion/object_ids.h"
#include "document_builder.h"
#include "host_parallel.h"
#include "session/sync_session.h"
#include "sync_connector.h"

namespace {

using cinema::HostObject;
using cinema::Polygon4;
using cinema::Vec3;
using namespace conversion_test;

// Loads one walked object into a connector and reads back its meshes by group name.
class ExtractionTest : public testing::Test {
 protected:
  ExtractionTest() {
    session_.document = &document_;
    session_.connector = Zv::createConnector();
    session_.materialVersion = 1;
  }
  ~ExtractionTest() override {
    Zv::destroyConnector(session_.connector);
    // The session member is destroyed after this body has run, so the pointer is cleared to keep
    // it from outliving the connector.
    session_.connector = nullptr;
  }

  // Walks `owner` as the model sync does, loads it and finishes the object: its meshes by group.
  std::map<std::u16string, const Zv::Mesh*> load(HostObject& owner) {
    // Filled by the walk below and then read by loadModel: the polygon objects found for the
    // owner, and the texture tags keyed by object.
    Zv::DocumentCollection collection;
    Zv::collectObjectForSync(session_, collection, owner);
    const std::u16string id = Zv::objectId(owner.guid());
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Zv::beginObjectFlagged(session_.connector, id.c_str(), identity, id.c_str(), true);
    // A failed expectation does not stop the function, so the object is still finished and the
    // caller gets whatever groups exist.
    EXPECT_TRUE(Zv::loadModel(session_, owner, collection.polygonLists[&owner], collection.textureTagsByObject));
    Zv::finishObject(session_.connector);
    std::map<std::u16string, const Zv::Mesh*> groups;
    for (const auto& [name, mesh] : session_.connector->engine.bundle().meshes) {
      // The bundle can hold meshes of several objects, so only names starting with this object's
      // id and an underscore count. Cutting that prefix leaves the group name. The pointers stay
      // owned by the bundle and are valid only as long as it keeps those meshes.
      if (name.starts_with(id + u"_")) groups[name.substr(id.size() + 1)] = mesh.get();
    }
    return groups;
  }

  // Positions are unindexed: three corners of three floats make nine per triangle, so one quad's
  // 18 floats give 2. A null mesh counts as 0.
  static size_t triangles(const Zv::Mesh* mesh) { return mesh ? mesh->positions.size() / 9 : 0; }

  // Group name → triangle count.
  std::map<std::u16string, size_t> groupSizes(HostObject& owner) {
    std::map<std::u16string, size_t> sizes;
    for (const auto& [name, mesh] : load(owner)) sizes[name] = triangles(mesh);
    return sizes;
  }

  // A strip of `count` unit quads along X.
  HostObject* addStrip(const std::string& name, int32_t count) {
    HostObject* strip = addObject(document_, cinema::objectPolygon, name);
    std::vector<Vec3> points;
    std::vector<Polygon4> polygons;
    // Runs to count inclusive, because a strip of n quads needs n + 1 point pairs: 4 quads use 10
    // points.
    for (int32_t i = 0; i <= count; ++i) {
      points.push_back({double(i), 0, 0});
      points.push_back({double(i), 1, 0});
    }
    // Column i owns points 2i (bottom) and 2i + 1 (top), so quad i goes round its edge without
    // crossing. Quad 1 is (2, 4, 5, 3).
    for (int32_t i = 0; i < count; ++i) polygons.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    setGeometry(*strip, points, polygons);
    return strip;
  }

  // Declared before the session, which points to it, so it is destroyed after the session.
  cinema::BaseDocument document_;
  Zv::SyncSession session_;
};

TEST_F(ExtractionTest, CornersComeInTheRendererOrderAndPositionsInWorldCentimetres) {
  HostObject* object = addObject(document_, cinema::objectPolygon, "shape");
  // The second polygon repeats its last index, which marks a triangle: 2 + 1 = 3 triangles in
  // total.
  setGeometry(*object, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2, 3}, {0, 1, 4, 4}});
  object->setLocalMatrix({{10, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  session_.unitFactor = 100;
  const auto groups = load(*object);
  ASSERT_EQ(groups.size(), 1u);
  const Zv::Mesh* mesh = groups.at(u"shape");
  ASSERT_EQ(triangles(mesh), 3u);
  // Quad (0, 1, 2, 3) → corners 2, 1, 0, 3, 2, 0; triangle (0, 1, 4) → 4, 1, 0. Host (x, y, z)
  // arrives as (z, x, y), offset and points scaled by 100.
  const Vec3 host[] = {{1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0},
                       {5, 5, 5}, {1, 0, 0}, {0, 0, 0}};
  for (size_t v = 0; v < 9; ++v) {
    // The first corner (1, 1, 0) becomes (1100, 100, 0) in the world and is expected as (0, 1100,
    // 100).
    const Vec3 world = (host[v] + Vec3{10, 0, 0}) * 100;
    EXPECT_FLOAT_EQ(mesh->positions[3 * v], float(world.z)) << v;
    EXPECT_FLOAT_EQ(mesh->positions[3 * v + 1], float(world.x)) << v;
    EXPECT_FLOAT_EQ(mesh->positions[3 * v + 2], float(world.y)) << v;
  }
  // Neither a normal tag nor phong: zero normals, and zero uvs without a UVW tag.
  EXPECT_TRUE(std::all_of(mesh->uvs.begin(), mesh->uvs.end(), [](float f) { return f == 0; }));
}

TEST_F(ExtractionTest, TagsChooseTheGroups) {
  cinema::HostMaterial* wood = addMaterial(document_, "Wood", "wood");
  cinema::HostMaterial* metal = addMaterial(document_, "Metal", "metal");
  cinema::HostMaterial* glass = addMaterial(document_, "Glass", "glass");
  struct Case {
    // Also becomes the strip's object name, so it is the expected group key for polygons that no
    // texture tag claims.
    const char* name;
    std::function<void(HostObject&)> tag;
    std::map<std::u16string, size_t> groups;  // triangles per group for a strip of 4 quads
  };
  const Case cases[] = {
      {"no tags", [](HostObject&) {}, {{u"no tags", 8}}},
      {"later unrestricted tag wins",
       [&](HostObject& o) { addTextureTag(o, wood); addTextureTag(o, metal); }, {{u"metal", 8}}},
      {"restricted tags without selection tags name nothing",
       [&](HostObject& o) { addTextureTag(o, wood, "top"); }, {{u"restricted tags without selection tags name nothing", 8}}},
      {"selections split, the rest goes to the last unrestricted tag",
       [&](HostObject& o) {
         // Selection ranges include both ends: {0, 0} is one quad, hence 2 triangles for metal and
         // 6 for the other three quads.
         addSelectionTag(o, "left", {{0, 0}});
         addTextureTag(o, wood);
         addTextureTag(o, metal, "left");
       },
       {{u"metal", 2}, {u"wood", 6}}},
      {"a restriction naming no selection counts as unrestricted",
       [&](HostObject& o) {
         addSelectionTag(o, "left", {{0, 0}});
         addTextureTag(o, wood, "left");
         addTextureTag(o, glass, "missing");
       },
       {{u"wood", 2}, {u"glass", 6}}},
      {"overlapping selections: the later tag takes the overlap",
       [&](HostObject& o) {
         // Polygons 0 to 2 are in "a" and polygon 1 is also in "b". Metal takes 1, wood keeps 0
         // and 2, and polygon 3 falls to the object's own group.
         addSelectionTag(o, "a", {{0, 2}});
         addSelectionTag(o, "b", {{1, 1}});
         addTextureTag(o, wood, "a");
         addTextureTag(o, metal, "b");
       },
       {{u"metal", 2}, {u"wood", 4}, {u"overlapping selections: the later tag takes the overlap", 2}}},
      {"a range reaching past the last polygon is clipped, not dropped",
       [&](HostObject& o) {
         // The strip ends at polygon 3, so 2 to 9 shrinks to 2 and 3: 4 triangles.
         addSelectionTag(o, "tail", {{2, 9}});
         addTextureTag(o, wood, "tail");
       },
       {{u"wood", 4}, {u"a range reaching past the last polygon is clipped, not dropped", 4}}},
      {"a range wholly before the first polygon takes nothing",
       [&](HostObject& o) {
         addSelectionTag(o, "before", {{-5, -3}});
         addTextureTag(o, wood, "before");
       },
       {{u"a range wholly before the first polygon takes nothing", 8}}},
      {"a range starting before the first polygon is clipped to it",
       [&](HostObject& o) {
         // Only polygons 0 and 1 remain of this range.
         addSelectionTag(o, "head", {{-4, 1}});
         addTextureTag(o, wood, "head");
       },
       {{u"wood", 4}, {u"a range starting before the first polygon is clipped to it", 4}}},
      {"ranges on both sides of the polygons keep only what lies between",
       [&](HostObject& o) {
         // The first range vanishes and the second shrinks to polygon 3, leaving 6 triangles for
         // the object's own group.
         addSelectionTag(o, "outside", {{-9, -2}, {3, 40}});
         addTextureTag(o, wood, "outside");
       },
       {{u"wood", 2}, {u"ranges on both sides of the polygons keep only what lies between", 6}}},
  };
  for (const Case& c : cases) {
    // Earlier strips stay in the document; load tells them apart by object id.
    HostObject* strip = addStrip(c.name, 4);
    c.tag(*strip);
    EXPECT_EQ(groupSizes(*strip), c.groups) << c.name;
  }
}

TEST_F(ExtractionTest, BadIndicesAndShortTagDataNeverReadOutOfBounds) {
  HostObject* object = addObject(document_, cinema::objectPolygon, "bad");
  // Index 7 is past the three points and -1 is before them, so only the first and last polygons
  // can be extracted.
  setGeometry(*object, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2, 2}, {0, 1, 7, 7}, {-1, 0, 1, 1}, {2, 1, 0, 0}});
  auto uvw = std::make_unique<cinema::UvwTag>();
  uvw->corners.push_back({Vec3{0.25, 0.5, 0}, Vec3{1, 0, 0}, Vec3{1, 1, 0}, Vec3{}});  // only the first polygon
  object->addTag(std::move(uvw));
  const auto groups = load(*object);
  const Zv::Mesh* mesh = groups.at(u"bad");
  ASSERT_EQ(triangles(mesh), 2u);  // the two polygons with points outside the object are left out
  // Corners c, b, a of the first polygon, in that order. The last polygon has no entry in the tag,
  // so its uvs must be zero.
  EXPECT_EQ(std::vector<float>(mesh->uvs.begin(), mesh->uvs.begin() + 6), (std::vector<float>{1, 1, 1, 0, 0.25f, 0.5f}));
  EXPECT_TRUE(std::all_of(mesh->uvs.begin() + 6, mesh->uvs.end(), [](float f) { return f == 0; }));
}

TEST_F(ExtractionTest, NormalsTurnWithTheObjectAndAreNormalised) {
  HostObject* object = addObject(document_, cinema::objectPolygon, "turned");
  setGeometry(*object, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2, 2}});
  // Axes: X → (0, 2, 0), Y → (-2, 0, 0), Z → (0, 0, 2): a quarter turn about Z, scaled by 2.
  object->setLocalMatrix({{}, {0, 2, 0}, {-2, 0, 0}, {0, 0, 2}});
  auto normals = std::make_unique<cinema::NormalTag>();
  // One normal per corner a, b, c, d. The length of 3 on corner c shows that the result is
  // normalised, not just rotated.
  normals->normals.push_back({Vec3{1, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 3}, Vec3{}});
  object->addTag(std::move(normals));
  const Zv::Mesh* mesh = load(*object).at(u"turned");
  // Corner c (0, 0, 3) stays along Z: renderer (1, 0, 0). Corner b (1, 0, 0) turns to host Y:
  // renderer (0, 0, 1).
  EXPECT_EQ(std::vector<float>(mesh->normals.begin(), mesh->normals.begin() + 6), (std::vector<float>{1, 0, 0, 0, 0, 1}));
}

TEST_F(ExtractionTest, PhongTagsSmoothAcrossEdgesWithinTheirAngle) {
  // Two quads folded by 90 degrees along the shared edge (points 1 and 2).
  const std::vector<Vec3> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, -1}, {1, 1, -1}};
  // The first quad lies in the plane z = 0 and the second in x = 1, so their normals run along Z
  // and X.
  const std::vector<Polygon4> polygons{{0, 1, 2, 3}, {1, 4, 5, 2}};
  for (const double angleDegrees : {30.0, 100.0}) {
    HostObject* object = addObject(document_, cinema::objectPolygon, "folded");
    setGeometry(*object, points, polygons);
    object->addTag(std::make_unique<cinema::PhongTag>(angleDegrees * M_PI / 180));
    const Zv::Mesh* mesh = load(*object).at(u"folded");
    // The first vertex is corner c of the first quad: point 2, on the fold.
    const float z = mesh->normals[0], x = mesh->normals[1];
    if (angleDegrees < 90) {
      EXPECT_NEAR(std::abs(z), 1.0, 1e-6);  // hard edge: the face's own normal along host Z
    } else {
      EXPECT_NEAR(std::abs(z), std::sqrt(0.5), 1e-6);  // smoothed halfway between both faces
      EXPECT_NEAR(std::abs(x), std::sqrt(0.5), 1e-6);
    }
    // Both rounds use the same object name, so the first object is taken out before the next is
    // added.
    object->remove();
  }
}

TEST_F(ExtractionTest, ParallelAndSerialExtractionAgree) {
  std::vector<Zv::Mesh> results;
  for (const int32_t workers : {1, 8}) {
    cinema::setWorkerCount(workers);
    HostObject* strip = addStrip("strip", 5000);
    addTextureTag(*strip, addMaterial(document_, "Wood", "wood"));
    // Copies the mesh, since the pointer from load belongs to the connector's bundle.
    results.push_back(*load(*strip).at(u"wood"));
  }
  cinema::setWorkerCount(0);
  ASSERT_EQ(results[0].positions.size(), 5000u * 18);
  // Compared exactly, without tolerance: the number of workers may change neither the order of the
  // triangles nor a single value.
  EXPECT_EQ(results[0].positions, results[1].positions);
  EXPECT_EQ(results[0].normals, results[1].normals);
}

}  // namespace
