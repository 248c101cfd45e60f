// Phong tags of loaded scenes: every polygon object an import makes carries one, at the host's
// default angle (glTF and GLB: 0, flat), so a file without normals, or with normals no shading can
// use, is shaded as the host or the format would; a JSON scene has only those it lists.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "assimp_fixture.h"
#include "gltf_file.h"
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

TEST_F(AssimpModels, EveryImportedPolygonObjectCarriesOnePhongTagAtItsFormatsAngle) {
  struct Case {
    const char* file;
    int polygonObjects;
    bool normals;
    double angle;  // degrees
  };
  for (const Case& c : std::vector<Case>{
           {"OBJ/box.obj", 1, false, 80},
           // Twelve nodes, each with a one-primitive mesh of positions and texture coordinates.
           {"glTF2/textureTransform/TextureTransformTest.gltf", 12, false, 0},
           // Normals of their own, which the normal tag keeps; the phong tag is there all the same.
           // A null holding one polygon object per material run, and a single mesh.
           {"OBJ/cube_usemtl.obj", 4, true, 80},
           {"glTF2/BoxTextured-glTF/BoxTextured.gltf", 1, true, 0},
           {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", 1, true, 0},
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
      EXPECT_DOUBLE_EQ(object->findTag(tagPhong)->parameter(phongAngle).GetFloat(), c.angle * std::numbers::pi / 180);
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

// A triangle whose three corners carry the file's normals 1, 2 and 3: unit normals stay exactly
// as written (as floats), those whose length is off by more than 0.001 are scaled to 1, and a
// zero or not finite one leaves the mesh without normals, for the phong tag to give them.
TEST(AssimpImport, NormalsAreKeptScaledToUnitLengthOrLeftToThePhongTag) {
  struct Case {
    const char* normals;
    std::optional<std::array<Vec3, 3>> tag;  // none: no normal tag
    bool asWritten = false;                  // the tag holds exactly these floats
  };
  const auto f = [](float value) { return double{value}; };
  zv::test::TempDir dir;
  for (const Case& c : std::vector<Case>{
           {"vn 0 0 1\nvn 0.6 0.8 0\nvn 0.267261 0.534522 0.801784",
            {{{{0, 0, 1}, {f(0.6f), f(0.8f), 0}, {f(0.267261f), f(0.534522f), f(0.801784f)}}}}, true},
           {"vn 0 0 1.0009\nvn 0 0.9991 0\nvn -1 0 0", {{{{0, 0, f(1.0009f)}, {0, f(0.9991f), 0}, {-1, 0, 0}}}}, true},
           {"vn 0 0 1.0011\nvn 0 3 4\nvn 0 0 0.1", {{{{0, 0, 1}, {0, 0.6, 0.8}, {0, 0, 1}}}}},
           {"vn 0 0 1e-30\nvn 0 -0.06 0.08\nvn 0 0 0.9989", {{{{0, 0, 1}, {0, -0.6, 0.8}, {0, 0, 1}}}}},
           {"vn 0 0 1\nvn 0 0 0\nvn 0 0 1", std::nullopt},
           {"vn nan 0 1\nvn 0 0 1\nvn 0 0 1", std::nullopt},
           {"vn 0 0 1\nvn 0 0 1\nvn 0 1e999 1", std::nullopt},
       }) {
    SCOPED_TRACE(c.normals);
    const auto document = importAssimpScene(dir.write("tri.obj", std::string("o tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\n") +
                                                                     c.normals + "\nf 1//1 2//2 3//3\n"));
    const HostObject* tri = document->firstObject();
    ASSERT_TRUE(tri && tri->polygonCount() == 1);
    ASSERT_EQ(normalsOf(*tri) != nullptr, c.tag.has_value());
    if (!c.tag) {
      ASSERT_EQ(phongTagsOf(*tri), 1);
      // The host's smoothing: the triangle's own normal, +z.
      const CornerVectors up = {{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}};
      EXPECT_EQ(computePhongNormals(*tri), std::vector<CornerVectors>{up});
      continue;
    }
    const CornerVectors& corners = normalsOf(*tri)->at(0);
    for (size_t k = 0; k < 4; ++k) {
      const Vec3& expected = (*c.tag)[std::min<size_t>(k, 2)];  // the fourth corner repeats the third
      if (c.asWritten) EXPECT_EQ(corners[k], expected) << "corner " << k;
      else expectNear(corners[k], expected, "corner " + std::to_string(k), 1e-7);
    }
  }
}

// Two squares in z = 0 wound counter-clockwise seen from +z: the first with four zero normals,
// the second with four of length 0.1. The first has no normal tag, and its flat phong tag gives
// each corner the square's normal; the second's normals are scaled to unit length.
TEST(AssimpImport, AGltfMeshWithZeroNormalsIsShadedFlatAndShortNormalsAreScaled) {
  zv::test::TempDir dir;
  const std::vector<std::array<float, 3>> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
  const auto document = importAssimpScene(zv::test::writeGltf(
      dir, "squares.gltf",
      {{square, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, indices},
       {square, {{0, 0.06f, 0.08f}, {0, 0.06f, 0.08f}, {0, 0.06f, 0.08f}, {0, 0.06f, 0.08f}}, indices}}));
  const HostObject* zero = findObject(*document, "mesh0");
  const HostObject* short_ = findObject(*document, "mesh1");
  ASSERT_TRUE(zero && short_);

  EXPECT_EQ(normalsOf(*zero), nullptr);
  ASSERT_EQ(phongTagsOf(*zero), 1);
  EXPECT_EQ(zero->findTag(tagPhong)->parameter(phongAngle).GetFloat(), 0);
  const std::vector<CornerVectors> shaded = computePhongNormals(*zero);
  ASSERT_EQ(shaded.size(), 2u);
  for (size_t p = 0; p < 2; ++p) {
    for (size_t k = 0; k < 4; ++k) expectNear(shaded[p][k], {0, 0, 1}, "zero, corner " + std::to_string(k), 1e-12);
  }

  ASSERT_NE(normalsOf(*short_), nullptr);
  ASSERT_EQ(normalsOf(*short_)->size(), 2u);
  for (const CornerVectors& corners : *normalsOf(*short_)) {
    for (size_t k = 0; k < 4; ++k) expectNear(corners[k], {0, 0.6, 0.8}, "short, corner " + std::to_string(k), 1e-7);
  }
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
