// Phong tags of loaded scenes: every polygon object an import makes carries one at the host's
// default angle, so a file without normals is smoothly shaded; a JSON scene has only those it lists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assimp_fixture.h"
#include "scene_json_fixture.h"

namespace cinema {
namespace {

using namespace assimp_fixture;

int phongTagsOf(const HostObject& object) {
  int count = 0;
  for (const auto& tag : object.tags()) count += tag->isOfType(tagPhong);
  return count;
}

TEST(PhongDefault, IsEightyDegrees) { EXPECT_DOUBLE_EQ(defaultPhongAngle * 180 / std::numbers::pi, 80); }

TEST_F(AssimpModels, EveryImportedPolygonObjectCarriesOnePhongTagAtTheDefaultAngle) {
  struct Case {
    const char* file;
    int polygonObjects;
    bool normals;
  };
  for (const Case& c : std::vector<Case>{
           {"OBJ/box.obj", 1, false},
           // Twelve nodes, each with a one-primitive mesh of positions and texture coordinates.
           {"glTF2/textureTransform/TextureTransformTest.gltf", 12, false},
           // Normals of their own, which the normal tag keeps; the phong tag is there all the same.
           // A null holding one polygon object per material run, and a single mesh.
           {"OBJ/cube_usemtl.obj", 4, true},
           {"glTF2/BoxTextured-glTF/BoxTextured.gltf", 1, true},
       }) {
    SCOPED_TRACE(c.file);
    const auto document = importAssimpScene(model(c.file));
    int polygonObjects = 0;
    for (const HostObject* object : allObjects(*document)) {
      SCOPED_TRACE(nameOf(*object));
      if (!object->isOfType(objectPolygon)) {
        EXPECT_EQ(phongTagsOf(*object), 0);
        continue;
      }
      ++polygonObjects;
      ASSERT_EQ(phongTagsOf(*object), 1);
      EXPECT_EQ(object->findTag(tagPhong)->parameter(phongAngle).GetFloat(), defaultPhongAngle);
      EXPECT_EQ(normalsOf(*object) != nullptr, c.normals);
    }
    EXPECT_EQ(polygonObjects, c.polygonObjects);
  }
}

// box.obj: eight points from -0.5 to 0.5 and six outward quads. Assimp gives each of the 24
// corners a vertex; the document shares the file's eight points again, so smoothing sees the
// faces around each corner. They meet at 90 degrees: at the default 80 each face keeps its own
// normal, cross(c - a, d - b) of the quad; at 90 each corner gets the mean of its three faces,
// which for a cube about the origin is its point's direction.
TEST_F(AssimpModels, TheBoxSharesItsPointsAndItsPhongAngleDecidesItsNormals) {
  const auto document = importAssimpScene(model("OBJ/box.obj"));
  HostObject* box = document->firstObject();
  ASSERT_TRUE(box && box->isOfType(objectPolygon));
  ASSERT_EQ(box->pointCount(), 8);
  ASSERT_EQ(box->polygonCount(), 6);
  // "f 4 3 2 1", "f 2 6 5 1", "f 3 7 6 2", "f 8 7 3 4", "f 5 8 4 1", "f 6 7 8 5".
  const Vec3 faceNormals[6] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};

  const std::vector<CornerVectors> flat = computePhongNormals(*box);
  ASSERT_EQ(flat.size(), 6u);
  for (int32_t p = 0; p < 6; ++p) {
    for (int corner = 0; corner < 4; ++corner) {
      expectNear(flat[p][corner], faceNormals[p], "polygon " + std::to_string(p) + " corner " + std::to_string(corner), 1e-12);
    }
  }

  ASSERT_NE(box->findTag(tagPhong), nullptr);
  box->findTag(tagPhong)->setParameter(phongAngle, GeData(std::numbers::pi / 2));
  const std::vector<CornerVectors> smooth = computePhongNormals(*box);
  ASSERT_EQ(smooth.size(), 6u);
  const double toUnit = 2 / std::sqrt(3.0);  // each point lies at (±0.5, ±0.5, ±0.5)
  for (int32_t p = 0; p < 6; ++p) {
    const Polygon4& polygon = box->polygons()[p];
    const int32_t corners[4] = {polygon.a, polygon.b, polygon.c, polygon.d};
    for (int corner = 0; corner < 4; ++corner) {
      expectNear(smooth[p][corner], box->points()[corners[corner]] * toUnit,
                 "polygon " + std::to_string(p) + " corner " + std::to_string(corner), 1e-12);
    }
  }
}

// Corners meet where their positions are equal, whichever vertex, face or run of the file they
// come from; other positions stay apart.
TEST(AssimpImport, VerticesAtOnePositionAreOnePoint) {
  zv::test::TempDir dir;
  const auto document = importAssimpScene(dir.write("strip.obj",
      "o strip\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 0 0\nv 2 1 0\n"
      "f 1 2 3 4\nf 2 5 7 3\nf 6 7 3\n"));
  const HostObject* strip = document->firstObject();
  ASSERT_TRUE(strip && strip->isOfType(objectPolygon));
  ASSERT_EQ(strip->pointCount(), 6);
  EXPECT_EQ(strip->points()[4], (Vec3{2, 0, 0}));
  EXPECT_EQ(strip->points()[5], (Vec3{2, 1, 0}));
  ASSERT_EQ(strip->polygonCount(), 3);
  EXPECT_EQ(strip->polygons()[0], (Polygon4{0, 1, 2, 3}));
  EXPECT_EQ(strip->polygons()[1], (Polygon4{1, 4, 5, 2}));
  EXPECT_EQ(strip->polygons()[2], (Polygon4{4, 5, 2, 2}));
}

using scene_json_fixture::JsonScene;

TEST_F(JsonScene, PolygonObjectsHaveOnlyThePhongTagsTheSceneLists) {
  const auto document = load(R"({"format": "zv-scene/1", "objects": [
    {"name": "Bare", "type": "polygon", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "polygons": [[0, 1, 2]]},
    {"name": "Default", "type": "polygon", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "polygons": [[0, 1, 2]],
     "tags": [{"type": "phong"}]},
    {"name": "Sharp", "type": "polygon", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "polygons": [[0, 1, 2]],
     "tags": [{"type": "phong", "angle": 30}]}]})");
  const HostObject* bare = document->firstObject();
  ASSERT_TRUE(bare && bare->next() && bare->next()->next());
  EXPECT_EQ(phongTagsOf(*bare), 0);
  EXPECT_TRUE(computePhongNormals(*bare).empty());
  const HostTag* given = bare->next()->findTag(tagPhong);
  const HostTag* sharp = bare->next()->next()->findTag(tagPhong);
  ASSERT_TRUE(given && sharp);
  EXPECT_EQ(given->parameter(phongAngle).GetFloat(), defaultPhongAngle);
  EXPECT_NEAR(sharp->parameter(phongAngle).GetFloat(), std::numbers::pi / 6, 1e-12);
}

}  // namespace
}  // namespace cinema
