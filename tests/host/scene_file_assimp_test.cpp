// Importing 3D files through assimp: real sample models from the assimp-testmodels package, whose
// counts were taken from the files themselves, and small files written for one fault each or with
// every value known (the samples hold no animated camera).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host_material.h"
#include "scene_file.h"

#include "assimp_fixture.h"
#include "temp_dir.h"

namespace cinema {
namespace {

using namespace assimp_fixture;

HostMaterial* materialOf(const HostObject& object) {
  const auto* texture = dynamic_cast<const TextureTag*>(object.findTag(tagTexture));
  return texture ? texture->material() : nullptr;
}

// The message of the SceneFileError the import throws; empty (and a failure) when it loads.
std::string importError(const fs::path& path) {
  try {
    importAssimpScene(path);
  } catch (const SceneFileError& error) {
    return error.what();
  }
  ADD_FAILURE() << path << " was imported";
  return {};
}

// ---- Real models ----

TEST_F(AssimpModels, RealFilesKeepTheirObjectsPolygonsQuadsAndUsedMaterials) {
  struct Case {
    const char* file;
    size_t objects;
    int polygons;
    int quads;
    size_t materials;
  };
  for (const Case& c : std::vector<Case>{
           // Six "f" lines of four corners under one "usemtl"; the file's root wrapper is dropped.
           {"OBJ/box.obj", 1, 6, 6, 1},
           // Group "cube": twelve triangles in four runs of usemtl (mtl3, mtl, mtl2, mtl): a null
           // with four polygon objects, three materials.
           {"OBJ/cube_usemtl.obj", 5, 12, 0, 3},
           // One face of 66 corners, split into 64 triangles, beside an empty object "concave_test.obj".
           {"OBJ/concave_polygon.obj", 2, 64, 0, 1},
           // nodes[0] (a rotating matrix) holds nodes[1], whose mesh has 36 indices.
           {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", 2, 12, 0, 1},
           // Cube2 and Cube3, each with a child Куб1; PolygonVertexIndex counts 24, 24, 24 and 768,
           // every fourth negative: 6 + 6 + 6 + 192 quads; Mat_Green and Mat_Red.
           {"FBX/cubes_with_names.fbx", 4, 210, 210, 2},
           // Five nodes in the visual scene; the box is a polylist of six quads.
           {"Collada/cube_emptyTags.dae", 5, 6, 6, 1},
       }) {
    SCOPED_TRACE(c.file);
    const auto document = importAssimpScene(model(c.file));
    const auto objects = allObjects(*document);
    int polygons = 0, quads = 0;
    for (const HostObject* object : objects) {
      polygons += object->polygonCount();
      for (int32_t i = 0; i < object->polygonCount(); ++i) quads += !object->polygons()[i].IsTriangle();
    }
    EXPECT_EQ(objects.size(), c.objects);
    EXPECT_EQ(polygons, c.polygons);
    EXPECT_EQ(quads, c.quads);
    EXPECT_EQ(document->materials().size(), c.materials);
    expectWellFormed(*document, c.file);
  }
}

TEST_F(AssimpModels, NodeMatricesGiveOffsetAndAxesFromTheirColumns) {
  // glTF stores the matrix by columns: 1 0 0 0 | 0 0 -1 0 | 0 1 0 0 | 0 0 0 1.
  const auto gltf = importAssimpScene(model("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"));
  const HostObject* root = gltf->firstObject();
  ASSERT_TRUE(root && root->isOfType(objectNull));
  EXPECT_EQ(root->next(), nullptr);
  expectNear(root->localMatrix().x, {1, 0, 0}, "glTF x axis");
  expectNear(root->localMatrix().y, {0, 0, -1}, "glTF y axis");
  expectNear(root->localMatrix().z, {0, 1, 0}, "glTF z axis");
  expectNear(root->localMatrix().off, {0, 0, 0}, "glTF offset");

  // Collada: Light only moves to (-500, 1000, 400); Camera turns -33 degrees about Y first (by
  // Collada's right-hand rule: a heading of 33), so its X axis is (cos 33, 0, sin 33) whatever
  // its turn about X.
  const auto collada = importAssimpScene(model("Collada/cube_emptyTags.dae"));
  const HostObject* light = findObject(*collada, "Light");
  const HostObject* camera = findObject(*collada, "Camera");
  ASSERT_TRUE(light && camera);
  EXPECT_EQ(light->localMatrix(), (HostMatrix{{-500, 1000, 400}}));
  const double angle = 33 * std::numbers::pi / 180;
  expectNear(camera->localMatrix().x, {std::cos(angle), 0, std::sin(angle)}, "camera x axis");
  expectNear(camera->localMatrix().off, {-427.749, 333.855, 655.017}, "camera offset", 1e-4);
}

TEST_F(AssimpModels, TreeFollowsTheNodesAndTheirMeshes) {
  // A node with one mesh is the polygon object itself, named after the node.
  const auto fbx = importAssimpScene(model("FBX/cubes_with_names.fbx"));
  std::vector<std::string> top;
  for (const HostObject* object = fbx->firstObject(); object; object = object->next()) {
    top.push_back(nameOf(*object));
    EXPECT_TRUE(object->isOfType(objectPolygon));
    const auto children = childrenOf(*object);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(nameOf(*children[0]), "Куб1");
  }
  EXPECT_EQ(top, (std::vector<std::string>{"Cube2", "Cube3"}));
  EXPECT_EQ(nameOf(*materialOf(*findObject(*fbx, "Cube2"))), "Mat_Green");
  EXPECT_EQ(nameOf(*materialOf(*findObject(*fbx, "Cube3"))), "Mat_Red");

  // A node with several meshes becomes a null holding one polygon object per mesh.
  const auto obj = importAssimpScene(model("OBJ/cube_usemtl.obj"));
  const HostObject* cube = obj->firstObject();
  ASSERT_TRUE(cube && cube->isOfType(objectNull));
  EXPECT_EQ(nameOf(*cube), "cube");
  std::vector<std::string> materials;
  for (const HostObject* mesh : childrenOf(*cube)) materials.push_back(nameOf(*materialOf(*mesh)));
  EXPECT_EQ(materials, (std::vector<std::string>{"mtl3", "mtl", "mtl2", "mtl"}));
  EXPECT_EQ(materialOf(*childrenOf(*cube)[1]), materialOf(*childrenOf(*cube)[3]));
}

TEST_F(AssimpModels, ConcaveFaceIsSplitInsideItsOutline) {
  // The 66 corners lie in the plane x = -1.146; the outline's area there, by the shoelace
  // formula over the "f" line, is 0.2454966872. A fan from the first corner would cover 3.22.
  const auto document = importAssimpScene(model("OBJ/concave_polygon.obj"));
  const HostObject* face = findObject(*document, "default");
  ASSERT_TRUE(face && face->polygonCount() == 64);
  double area = 0;
  int backwards = 0;
  for (int32_t i = 0; i < face->polygonCount(); ++i) {
    const Polygon4& p = face->polygons()[i];
    const Vec3 a = face->points()[p.a], b = face->points()[p.b], c = face->points()[p.c];
    const double turn = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
    area += std::abs(turn) / 2;
    backwards += turn < 0;
  }
  EXPECT_NEAR(area, 0.2454966872, 1e-6);
  EXPECT_EQ(backwards, 0);
}

// ---- Small files of our own ----

TEST(AssimpImport, TriangleRepeatsItsThirdCornerInEveryTag) {
  zv::test::TempDir dir;
  const auto document = importAssimpScene(dir.write("tri.obj",
      "o tri\nv 0 0 0\nv 2 0 0\nv 0 3 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nvn 0 1 0\nvn 1 0 0\n"
      "f 1/1/1 2/2/2 3/3/3\n"));
  const HostObject* tri = document->firstObject();
  ASSERT_TRUE(tri && tri->isOfType(objectPolygon));
  EXPECT_EQ(nameOf(*tri), "tri");
  ASSERT_EQ(tri->pointCount(), 3);
  EXPECT_EQ(tri->points()[1], (Vec3{2, 0, 0}));
  EXPECT_EQ(tri->points()[2], (Vec3{0, 3, 0}));
  ASSERT_EQ(tri->polygonCount(), 1);
  EXPECT_EQ(tri->polygons()[0], (Polygon4{0, 1, 2, 2}));
  ASSERT_TRUE(uvwOf(*tri) && normalsOf(*tri));
  EXPECT_EQ(uvwOf(*tri)->at(0), (CornerVectors{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}}}));
  EXPECT_EQ(normalsOf(*tri)->at(0), (CornerVectors{{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}}}));
}

TEST(AssimpImport, MixedFacesStayOneObjectAndLinesAreDropped) {
  // A quad, a triangle and a line in one object: one polygon object of two polygons, whose
  // points are the five the faces use (assimp gives each OBJ corner its own vertex, which the
  // import shares again), none of the line's alone.
  zv::test::TempDir dir;
  const auto document = importAssimpScene(dir.write("mix.obj",
      "o mix\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nf 1 2 3 4\nf 2 5 3\nl 1 5\n"));
  const auto objects = allObjects(*document);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]->polygonCount(), 2);
  EXPECT_FALSE(objects[0]->polygons()[0].IsTriangle());
  EXPECT_TRUE(objects[0]->polygons()[1].IsTriangle());
  EXPECT_EQ(objects[0]->pointCount(), 5);
}

TEST(AssimpImport, FivePlusCornerFacesBecomeTrianglesCoveringTheOutline) {
  // An L of area 3 whose first listed corner, (2, 1), cannot see (1, 2): a fan from it would
  // leave the L.
  zv::test::TempDir dir;
  const auto document = importAssimpScene(dir.write("l.obj",
      "v 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nv 0 0 0\nv 2 0 0\nf 1 2 3 4 5 6\n"));
  const HostObject* shape = document->firstObject();
  ASSERT_TRUE(shape && shape->polygonCount() == 4);
  double area = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const Polygon4& p = shape->polygons()[i];
    EXPECT_TRUE(p.IsTriangle());
    const Vec3 a = shape->points()[p.a], b = shape->points()[p.b], c = shape->points()[p.c];
    const double turn = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    EXPECT_GT(turn, 0) << "triangle " << i << " keeps the face's counter-clockwise winding";
    area += turn / 2;
  }
  EXPECT_DOUBLE_EQ(area, 3);
}

TEST(AssimpImport, BadFilesAreRefusedNamingFileAndFault) {
  struct Case {
    const char* file;
    std::string content;
    std::string fault;  // text the message holds after the file name
  };
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const std::string notFinite = "mesh 'bad': vertex 1 is not finite";
  const std::string nothing = "holds no polygon geometry, camera or light";
  const std::string camera = R"(<node id="cam" name="cam"><instance_camera url="#lens"/></node>)";
  const std::string lamp = R"(<node id="lamp" name="lamp"><instance_light url="#glow"/></node>)";
  const auto lights = [](const std::string& kind, const std::string& colour) {
    return "<library_lights>" + light("glow", kind, colour) + "</library_lights>\n";
  };
  // Two joints, the second animated: assimp would invent a skeleton mesh to show them.
  const std::string still = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", raised = "1 0 0 0 0 1 0 1 0 0 1 0 0 0 0 1";
  const std::string skeleton = collada(
      "<library_animations>" + matrixAnimation("bone", 2, "0 1", still + " " + raised) + "</library_animations>\n",
      R"(<node id="root" name="root" sid="root" type="JOINT"><node id="bone" name="bone" sid="bone" type="JOINT">
<matrix sid="transform">1 0 0 0 0 1 0 1 0 0 1 0 0 0 0 1</matrix></node></node>)");
  zv::test::TempDir dir;
  for (const Case& c : std::vector<Case>{
           {"index.obj", triangle + "f 1 2 9\n", "out of range"},
           {"negative.obj", triangle + "f 1 2 -9\n", "out of range"},
           {"nan.obj", "o bad\nv 0 0 0\nv 1 nan 0\nv 0 1 0\nf 1 2 3\n", notFinite},
           {"infinite.obj", "o bad\nv 0 0 0\nv 1 0 1e999\nv 0 1 0\nf 1 2 3\n", notFinite},
           {"lines.obj", triangle + "l 1 2\nl 2 3\n", nothing},
           {"empty-node.dae", collada("", R"(<node id="empty" name="empty"/>)"), nothing},
           {"skeleton.dae", skeleton, nothing},
           {"ambient.dae", collada(lights("ambient", "1 1 1"), lamp), nothing},
           {"wide-angle.dae", collada(cameraLibrary("inf"), camera), "camera 'cam': field of view is not finite"},
           {"straight-angle.dae", collada(cameraLibrary("180"), camera), "camera 'cam': field of view 3.14"},
           {"light.dae", collada(lights("point", "1 nan 1"), lamp), "light 'lamp': colour is not finite"},
           {"points.obj", triangle + "p 1 2 3\n", ""},
           {"empty.obj", "", ""},
           {"garbage.glb", std::string("glTF\x02\0\0\0\xff\xff\xff\xff", 12), ""},
           {"garbage.fbx", std::string("Kaydara FBX Binary  \0\x1a\0\xe8\x1c", 25), ""},
           {"garbage.dae", "<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\"><library_geometries>", ""},
       }) {
    const std::string path = dir.write(c.file, c.content);
    const std::string message = importError(path);
    EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    EXPECT_GT(message.size(), path.size() + 2) << c.file << ": the reason is missing";
  }
  const std::string missing = dir / "missing.gltf";
  EXPECT_EQ(importError(missing).rfind(missing + ": ", 0), 0u);
}

TEST_F(AssimpModels, TruncatedCopiesAreRefusedOrLoadWellFormed) {
  // Every cut of a glTF file breaks its JSON or its buffer; an OBJ cut after whole lines may
  // still be a smaller valid model. Either way: a document or a SceneFileError naming the copy.
  zv::test::TempDir dir;
  for (const char* file : {"glTF2/BoxTextured-glTF/BoxTextured.gltf", "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
                           "OBJ/box.obj", "Collada/cube_emptyTags.dae", "FBX/phong_cube.fbx"}) {
    const std::string bytes = zv::test::readFile(model(file).string());
    ASSERT_FALSE(bytes.empty()) << file;
    const std::string suffix = fs::path(file).extension().string();
    const bool gltf = suffix == ".gltf" || suffix == ".glb";
    for (size_t length = 0; length < bytes.size(); length += 1 + bytes.size() / 40) {
      const std::string copy = dir.write("cut" + suffix, bytes.substr(0, length));
      SCOPED_TRACE(std::string(file) + " cut at " + std::to_string(length));
      try {
        expectWellFormed(*importAssimpScene(copy), copy);
        EXPECT_FALSE(gltf) << "a cut glTF file loaded";
      } catch (const SceneFileError& error) {
        EXPECT_EQ(std::string(error.what()).rfind(copy + ": ", 0), 0u) << error.what();
      }
    }
  }
}

// Every sample in a format the host opens loads or is refused; none may crash. The 122 files
// (none over 5 MB) take some 5 s in the sanitizer build.
TEST_F(AssimpModels, EverySampleLoadsOrIsRefused) {
  const std::set<std::string> suffixes = {".obj", ".gltf", ".glb", ".fbx", ".dae"};
  int loaded = 0, refused = 0;
  for (const auto& entry : fs::recursive_directory_iterator(modelFolder)) {
    std::string suffix = entry.path().extension().string();
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!entry.is_regular_file() || entry.file_size() > 5'000'000 || !suffixes.contains(suffix)) continue;
    SCOPED_TRACE(entry.path().string());
    try {
      expectWellFormed(*importAssimpScene(entry.path()), entry.path().string());
      ++loaded;
    } catch (const SceneFileError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(entry.path().string() + ": ", 0), 0u) << error.what();
      ++refused;
    }
  }
  EXPECT_GT(loaded, 50);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace cinema
