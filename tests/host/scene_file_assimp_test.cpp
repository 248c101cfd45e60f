// Importing 3D files through assimp: real sample models from the assimp-testmodels package, whose
// counts were taken from the files themselves, and small files written for one fault each or with
// every value known (the samples hold no animated camera).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host_camera.h"
#include "host_material.h"
#include "host_rotation.h"
#include "host_shader.h"
#include "host_utf8.h"
#include "scene_file.h"
#include "temp_dir.h"

namespace cinema {
namespace {

namespace fs = std::filesystem;

const fs::path modelFolder = "/usr/share/assimp/models";
constexpr int32_t materialColor = 2100;
constexpr int32_t lightColor = 90000;
constexpr int32_t lightBrightness = 90001;
constexpr int32_t lightType = 90002;
constexpr double pi = std::numbers::pi;

std::string nameOf(const HostNode& node) { return utf8Of(node.name()); }

// The objects of the chain starting at `first` and below, depth first, parents before children.
void collect(const HostObject* first, std::vector<const HostObject*>& out) {
  for (const HostObject* object = first; object; object = object->next()) {
    out.push_back(object);
    collect(object->firstChild(), out);
  }
}

std::vector<const HostObject*> allObjects(const BaseDocument& document) {
  std::vector<const HostObject*> found;
  collect(document.firstObject(), found);
  return found;
}

std::vector<const HostObject*> childrenOf(const HostObject& object) {
  std::vector<const HostObject*> children;
  for (const HostObject* child = object.firstChild(); child; child = child->next()) children.push_back(child);
  return children;
}

const HostObject* findObject(const BaseDocument& document, const std::string& name) {
  for (const HostObject* object : allObjects(document)) {
    if (nameOf(*object) == name) return object;
  }
  return nullptr;
}

HostMaterial* materialOf(const HostObject& object) {
  const auto* texture = dynamic_cast<const TextureTag*>(object.findTag(tagTexture));
  return texture ? texture->material() : nullptr;
}

const std::vector<CornerVectors>* uvwOf(const HostObject& object) {
  const auto* tag = dynamic_cast<const UvwTag*>(object.findTag(tagUvw));
  return tag ? &tag->corners : nullptr;
}

const std::vector<CornerVectors>* normalsOf(const HostObject& object) {
  const auto* tag = dynamic_cast<const NormalTag*>(object.findTag(tagNormals));
  return tag ? &tag->normals : nullptr;
}

std::string fileOf(const HostShader& shader) {
  EXPECT_EQ(shader.type(), shaderBitmap);
  return utf8Of(shader.parameter(bitmapFile).GetFilename().GetString());
}

// The textures of `material` by role: each channel switched on, with its bitmap's file ("" for
// none), and the first reflectance layer's roughness and metalness bitmaps.
std::map<std::string, std::string> texturesOf(const HostMaterial& material) {
  static const std::map<int32_t, std::string> roles = {
      {channelColor, "colour"}, {channelLuminance, "luminance"}, {channelTransparency, "transparency"},
      {channelReflectance, "reflectance"}, {channelBump, "bump"}, {channelAlpha, "alpha"}, {channelNormal, "normal"}};
  std::map<std::string, std::string> textures;
  for (int32_t channel = 0; channel <= lastChannel; ++channel) {
    if (!material.channelState(channel)) continue;
    const auto role = roles.find(channel);
    const HostShader* shader = material.channelShader(channel);
    textures[role == roles.end() ? std::to_string(channel) : role->second] = shader ? fileOf(*shader) : "";
  }
  if (const ReflectanceLayer* layer = material.reflectanceLayer(0)) {
    for (const auto& [offset, role] : {std::pair{40, "roughness"}, std::pair{44, "metalness"}}) {
      if (const HostShader* shader = linkedShader(material.parameter(layer->base() + offset))) {
        textures[role] = fileOf(*shader);
      }
    }
  }
  return textures;
}

const HostMaterial* findMaterial(const BaseDocument& document, const std::string& name) {
  for (const auto& material : document.materials()) {
    if (nameOf(*material) == name) return material.get();
  }
  ADD_FAILURE() << "no material " << name;
  return nullptr;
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

// Assimp keeps single floats: about seven digits.
void expectNear(const Vec3& actual, const Vec3& expected, const std::string& what, double tolerance = 1e-6) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// What every imported document must hold, whatever the file: enabled objects, polygons inside
// their points, corner tags as long as the polygon list, and one unrestricted texture tag per
// polygon object linking one of the document's materials.
void expectWellFormed(const BaseDocument& document, const std::string& file) {
  for (const HostObject* object : allObjects(document)) {
    SCOPED_TRACE(file + ", object " + nameOf(*object));
    EXPECT_EQ(object->parameter(objectEnabled).GetInt32(), 1);
    if (object->isOfType(objectCamera)) {
      EXPECT_EQ(object->parameter(cameraAperture).GetFloat(), 36);
      EXPECT_GT(object->parameter(cameraFocalLength).GetFloat(), 0);
      continue;
    }
    if (object->isOfType(objectLight)) {
      EXPECT_TRUE(std::set<int32_t>({0, 1, 8}).contains(object->parameter(lightType).GetInt32()));
      const Vec3 colour = object->parameter(lightColor).GetVector();
      EXPECT_LE(std::max({colour.x, colour.y, colour.z}), 1);
      EXPECT_GE(std::min({colour.x, colour.y, colour.z}), 0);
      EXPECT_GE(object->parameter(lightBrightness).GetFloat(), 1);
      continue;
    }
    if (!object->isOfType(objectPolygon)) {
      EXPECT_TRUE(object->isOfType(objectNull));
      continue;
    }
    ASSERT_GT(object->polygonCount(), 0);
    for (int32_t i = 0; i < object->polygonCount(); ++i) {
      const Polygon4& p = object->polygons()[i];
      for (int32_t corner : {p.a, p.b, p.c, p.d}) ASSERT_TRUE(corner >= 0 && corner < object->pointCount());
    }
    const size_t polygons = static_cast<size_t>(object->polygonCount());
    if (const auto* uvw = uvwOf(*object)) {
      EXPECT_EQ(uvw->size(), polygons);
    }
    if (const auto* normals = normalsOf(*object)) {
      EXPECT_EQ(normals->size(), polygons);
    }
    int textures = 0;
    for (const auto& tag : object->tags()) textures += tag->isOfType(tagTexture);
    EXPECT_EQ(textures, 1);
    const auto* texture = static_cast<const TextureTag*>(object->findTag(tagTexture));
    EXPECT_TRUE(utf8Of(texture->restriction()).empty());
    const auto& materials = document.materials();
    const auto linked = [&](const auto& material) { return material.get() == texture->material(); };
    EXPECT_TRUE(std::any_of(materials.begin(), materials.end(), linked));
  }
}

std::vector<const HostObject*> objectsOfType(const BaseDocument& document, int32_t type) {
  std::vector<const HostObject*> found;
  for (const HostObject* object : allObjects(document)) {
    if (object->isOfType(type)) found.push_back(object);
  }
  return found;
}

const AnimationTrack* trackOf(const HostObject& object, TrackTarget target) {
  for (const AnimationTrack& track : object.tracks()) {
    if (track.target == target) return &track;
  }
  return nullptr;
}

// ---- Hand-written Collada ----
// Assimp reads a camera's angle only when the camera has a name; it calls cameras and lights
// after the node that holds them.

// A Collada file holding `libraries` and the visual scene's `nodes`, Y up, in metres.
std::string collada(const std::string& libraries, const std::string& nodes) {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit meter="1"/><up_axis>Y_UP</up_axis></asset>
)" + libraries + R"(<library_visual_scenes><visual_scene id="scene">)" + nodes +
         R"(</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
}

// `text` with each placeholder replaced by its value, in order.
std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [placeholder, value] : values) {
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  return text;
}

std::string cameraLibrary(const std::string& xfov) {
  return fill(R"(<library_cameras><camera id="lens" name="lens"><optics><technique_common><perspective>
<xfov>@xfov</xfov><aspect_ratio>1</aspect_ratio><znear>0.1</znear><zfar>100</zfar>
</perspective></technique_common></optics></camera></library_cameras>
)", {{"@xfov", xfov}});
}

// A light of `kind` (point, spot, directional, ambient) with id and name `id`.
std::string light(const std::string& id, const std::string& kind, const std::string& colour) {
  return fill(R"(<light id="@id" name="@id"><technique_common>
<@kind><color>@colour</color></@kind></technique_common></light>
)", {{"@id", id}, {"@kind", kind}, {"@colour", colour}});
}

// The triangle (0 0 0) (1 0 0) (0 1 0), as geometry "tri".
const std::string triangleLibrary = R"(<library_geometries><geometry id="tri"><mesh>
<source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array><technique_common>
<accessor source="#pa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/>
<param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry></library_geometries>
)";

// An animation of the matrix (sid "transform") of node `node`: `keys` row-major 4x4 `matrices`
// at `times` in seconds, linear in between.
std::string matrixAnimation(const std::string& node, int keys, const std::string& times, const std::string& matrices) {
  return fill(R"(<animation id="@node-move">
<source id="@node-t"><float_array id="@node-ta" count="@keys">@times</float_array><technique_common>
<accessor source="#@node-ta" count="@keys"><param name="TIME" type="float"/></accessor></technique_common></source>
<source id="@node-m"><float_array id="@node-ma" count="@floats">@matrices</float_array><technique_common>
<accessor source="#@node-ma" count="@keys" stride="16"><param name="TRANSFORM" type="float4x4"/></accessor>
</technique_common></source>
<sampler id="@node-s"><input semantic="INPUT" source="#@node-t"/><input semantic="OUTPUT" source="#@node-m"/></sampler>
<channel source="#@node-s" target="@node/transform"/></animation>
)", {{"@node", node}, {"@keys", std::to_string(keys)}, {"@floats", std::to_string(16 * keys)},
      {"@times", times}, {"@matrices", matrices}});
}

class AssimpModels : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(modelFolder)) {
      GTEST_SKIP() << "the assimp-testmodels package is not installed (" << modelFolder << ")";
    }
  }
  static fs::path model(const std::string& relative) { return modelFolder / relative; }
};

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

TEST_F(AssimpModels, MaterialsCarryNameAndColour) {
  // DiffuseColor 0,1,0 and 1,0,0, each with DiffuseFactor 0.8, which FBX multiplies in (the
  // files' own "Diffuse" entries say 0,0.8,0 and 0.8,0,0).
  const auto fbx = importAssimpScene(model("FBX/cubes_with_names.fbx"));
  ASSERT_EQ(fbx->materials().size(), 2u);
  EXPECT_EQ(nameOf(*fbx->materials()[0]), "Mat_Green");
  expectNear(fbx->materials()[0]->parameter(materialColor).GetVector(), {0, 0.8, 0}, "Mat_Green");
  expectNear(fbx->materials()[1]->parameter(materialColor).GetVector(), {0.8, 0, 0}, "Mat_Red");

  // The glTF file declares no material: its mesh gets assimp's unnamed default, named by index.
  const auto gltf = importAssimpScene(model("glTF2/cameras/Cameras.gltf"));
  ASSERT_EQ(gltf->materials().size(), 1u);
  EXPECT_EQ(nameOf(*gltf->materials()[0]), "Material 0");
}

TEST_F(AssimpModels, TextureFilesFillTheirChannelsWithBitmaps) {
  const auto at = [](const std::string& relative) { return model(relative).string(); };
  struct Case {
    const char* file;
    const char* material;
    std::map<std::string, std::string> textures;
  };
  const std::vector<Case> cases = {
      {"glTF2/BoxTextured-glTF/BoxTextured.gltf", "Texture",
       {{"colour", at("glTF2/BoxTextured-glTF/CesiumLogoFlat.png")}}},
      // Embedded in the file: no file the host could load.
      {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "Texture", {{"colour", ""}}},
      // map_Kd .\wal67ar_small.jpg, made on Windows.
      {"OBJ/spider.obj", "Skin", {{"colour", at("OBJ/wal67ar_small.jpg")}}},
      {"Collada/duck.dae", "blinn3", {{"colour", at("Collada/duckCM.tga")}}},
      // An absolute Windows name stays as it is: the host looks for its bare name.
      {"FBX/spider.fbx", "Skin", {{"colour", "D:\\projects\\assimp_int\\test\\models\\OBJ\\wal67ar_small.jpg"}}},
      {"glTF2/ClearCoat-glTF/ClearCoatTest.gltf", "BaseNorm_Base",
       {{"colour", ""}, {"normal", at("glTF2/ClearCoat-glTF/RibsNormal.png")}}},
      {"glTF2/ClearCoat-glTF/ClearCoatTest.gltf", "LabelMaterial",
       {{"colour", ""}, {"luminance", at("glTF2/ClearCoat-glTF/ClearCoatLabels.png")}}},
      {"glTF2/ClearCoat-glTF/ClearCoatTest.gltf", "RoughVariations_Coating",
       {{"colour", ""}, {"reflectance", ""}, {"roughness", at("glTF2/ClearCoat-glTF/RoughnessStripes.png")},
        {"metalness", at("glTF2/ClearCoat-glTF/RoughnessStripes.png")}}},
      // 3ds Max's physical material: every kind of texture, normal and emission by their PBR names.
      {"FBX/maxPbrMaterial_metalRough.fbx", "PBR Material",
       {{"colour", at("FBX/Textures/albedo.png")}, {"luminance", at("FBX/Textures/emission.png")},
        {"reflectance", ""}, {"roughness", at("FBX/Textures/roughness.png")},
        {"metalness", at("FBX/Textures/metalness.png")}, {"alpha", at("FBX/Textures/opacity.png")},
        {"normal", at("FBX/Textures/normal.png")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ", " + c.material);
    const auto document = importAssimpScene(model(c.file));
    if (const HostMaterial* material = findMaterial(*document, c.material)) {
      EXPECT_EQ(texturesOf(*material), c.textures);
    }
  }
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

TEST_F(AssimpModels, CamerasAndLightsCarryFocalLengthTypeAndColour) {
  struct Case {
    const char* file;
    size_t cameras, lights, polygonObjects;
    const char* camera;  // one camera and its focal length (mm), or none
    double focal;
    const char* light;  // one light, its type, colour and brightness, or none
    int32_t type;
    Vec3 colour;
    double brightness;
  };
  const Vec3 white{1, 1, 1};
  for (const Case& c : std::vector<Case>{
           // Blender's 35 mm and 60 mm lenses on its 32 mm film (xfov 49.13434 and 29.86284
           // degrees) are 39.375 and 67.5 mm on 36 mm. No mesh: the file loads for its cameras,
           // without the skeleton assimp invents for viewers.
           {"Collada/cameras.dae", 3, 0, 0, "Camera", 39.375, nullptr, 0, {}, 0},
           {"Collada/cameras.dae", 3, 0, 0, "Camera_003", 67.5, nullptr, 0, {}, 0},
           // Lamp, Sun, Spot and Area (a point light in Collada); the hemisphere light is ambient.
           {"Collada/lights.dae", 0, 4, 0, nullptr, 0, "Spot", 1, white, 1},
           {"Collada/lights.dae", 0, 4, 0, nullptr, 0, "Sun", 0, white, 1},
           // Maya's 35 mm lens (yfov 37.8492 degrees at aspect 1.5); a directional light.
           {"Collada/duck.dae", 1, 1, 1, "camera1", 35, "directionalLight1", 0, white, 1},
           // FocalLength 50 on a 36 mm film; assimp multiplies the light's intensity 1000 in.
           {"FBX/animation_with_skeleton.fbx", 1, 1, 1, "Camera", 50, "Light", 0, white, 1000},
           // yfov 0.7 at aspect 1: 18 / tan(0.35); the orthographic camera gives no angle.
           {"glTF2/cameras/Cameras.gltf", 2, 0, 1, "nodes[1]", 49.3112189, nullptr, 0, {}, 0},
           {"glTF2/cameras/Cameras.gltf", 2, 0, 1, "nodes[2]", 36, nullptr, 0, {}, 0},
       }) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.camera ? c.camera : c.light));
    const auto document = importAssimpScene(model(c.file));
    EXPECT_EQ(objectsOfType(*document, objectCamera).size(), c.cameras);
    EXPECT_EQ(objectsOfType(*document, objectLight).size(), c.lights);
    EXPECT_EQ(objectsOfType(*document, objectPolygon).size(), c.polygonObjects);
    expectWellFormed(*document, c.file);
    if (c.camera) {
      const HostObject* camera = findObject(*document, c.camera);
      ASSERT_TRUE(camera && camera->isOfType(objectCamera));
      EXPECT_NEAR(camera->parameter(cameraFocalLength).GetFloat(), c.focal, 1e-4);
    }
    if (c.light) {
      const HostObject* light = findObject(*document, c.light);
      ASSERT_TRUE(light && light->isOfType(objectLight));
      EXPECT_EQ(light->parameter(lightType).GetInt32(), c.type);
      EXPECT_EQ(light->parameter(lightColor).GetVector(), c.colour);
      EXPECT_EQ(light->parameter(lightBrightness).GetFloat(), c.brightness);
    }
  }
}

TEST_F(AssimpModels, OnlyCameraNodesAreAnimated) {
  // The armature and its bones move; the camera does not, so nothing is animated and the
  // document keeps no frame rate or time range.
  const auto document = importAssimpScene(model("FBX/huesitos.fbx"));
  ASSERT_EQ(objectsOfType(*document, objectCamera).size(), 1u);
  for (const HostObject* object : allObjects(*document)) EXPECT_TRUE(object->tracks().empty()) << nameOf(*object);
  GeData fps;
  EXPECT_FALSE(document->GetParameter(documentFps, fps));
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
  // points are the seven face corners (assimp gives each OBJ corner its own vertex), none of
  // the line's.
  zv::test::TempDir dir;
  const auto document = importAssimpScene(dir.write("mix.obj",
      "o mix\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nf 1 2 3 4\nf 2 5 3\nl 1 5\n"));
  const auto objects = allObjects(*document);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]->polygonCount(), 2);
  EXPECT_FALSE(objects[0]->polygons()[0].IsTriangle());
  EXPECT_TRUE(objects[0]->polygons()[1].IsTriangle());
  EXPECT_EQ(objects[0]->pointCount(), 7);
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

TEST(AssimpImport, MaterialColourIsClampedToUnitRange) {
  zv::test::TempDir dir;
  dir.write("c.mtl", "newmtl red\nKd 1 0 0\nnewmtl bright\nKd 2 0.5 -1\n");
  const auto document = importAssimpScene(dir.write("c.obj",
      "mtllib c.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\no a\nusemtl red\nf 1 2 3\no b\nusemtl bright\nf 1 2 3\n"));
  std::vector<std::string> names;
  std::vector<Vec3> colours;
  for (const auto& material : document->materials()) {
    names.push_back(nameOf(*material));
    colours.push_back(material->parameter(materialColor).GetVector());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"red", "bright"}));
  EXPECT_EQ(colours, (std::vector<Vec3>{{1, 0, 0}, {1, 0.5, 0}}));
}

// A triangle per material, each object named after its material.
std::string trianglesFile(const std::string& library, const std::vector<std::string>& materials) {
  std::string obj = "mtllib " + library + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
  for (const std::string& material : materials) obj += "o " + material + "\nusemtl " + material + "\nf 1/1 2/2 3/3\n";
  return obj;
}

TEST(AssimpImport, ObjTexturesFillChannelsAndTheReflectanceLayer) {
  zv::test::TempDir dir;
  dir.write("m.mtl", "newmtl painted\nKd 0.25 0.5 0.75\nKe 1 0.5 0\nPr 0.25\n"
                     "map_Kd -s 2 2 1 tex/albedo.png\nmap_Bump -bm 0.5 bump.png\nnorm maps\\normal.png\n"
                     "map_d alpha.png\nmap_Ke glow.png\nmap_Pr rough.png\n"
                     "newmtl plain\nKd 0.5 0.5 0.5\n");
  const auto document = importAssimpScene(dir.write("m.obj", trianglesFile("m.mtl", {"painted", "plain"})));
  const HostMaterial* painted = findMaterial(*document, "painted");
  const HostMaterial* plain = findMaterial(*document, "plain");
  ASSERT_TRUE(painted && plain);
  EXPECT_EQ(texturesOf(*painted), (std::map<std::string, std::string>{
                                      {"colour", dir / "tex/albedo.png"}, {"luminance", dir / "glow.png"},
                                      {"reflectance", ""}, {"roughness", dir / "rough.png"},
                                      {"bump", dir / "bump.png"}, {"alpha", dir / "alpha.png"},
                                      {"normal", dir / "maps/normal.png"}}));
  // The colour at full brightness, replaced by the texture; the emission in the file's colour.
  struct Value {
    int32_t id;
    GeData expected;
  };
  const int32_t layer = painted->reflectanceLayer(0)->base();
  for (const Value& v : std::vector<Value>{{2100, GeData(Vec3{0.25, 0.5, 0.75})}, {2101, GeData(1.0)},
                                           {2102, GeData(1.0)}, {2103, GeData(int32_t{0})},
                                           {2300, GeData(Vec3{1, 0.5, 0})}, {2301, GeData(1.0)},
                                           {layer + 16, GeData(int32_t{3})}, {layer + 32, GeData(0.25)},
                                           {layer + 36, GeData(0.0)}}) {
    EXPECT_EQ(painted->parameter(v.id), v.expected) << v.id;
  }
  EXPECT_EQ(painted->parameter(layer + 44), GeData());  // no metalness texture, no link
  EXPECT_EQ(painted->reflectanceLayers().size(), 1u);
  EXPECT_EQ(painted->shaders().size(), 6u);

  // Without textures only the colour channel is on, and there is no layer.
  EXPECT_EQ(texturesOf(*plain), (std::map<std::string, std::string>{{"colour", ""}}));
  EXPECT_EQ(plain->parameter(2100), GeData(Vec3{0.5, 0.5, 0.5}));
  EXPECT_TRUE(plain->reflectanceLayers().empty());
  EXPECT_TRUE(plain->shaders().empty());
}

TEST(AssimpImport, TextureNamesAreRelativeToTheModelsFolder) {
  zv::test::TempDir dir;
  const std::string parent = dir.path().string();
  struct Case {
    const char* name;     // as map_Kd gives it
    std::string texture;  // the colour channel's file; "" for no shader
  };
  const std::vector<Case> cases = {
      {"wood.png", parent + "/models/wood.png"},
      {"./tex/wood.png", parent + "/models/tex/wood.png"},
      {"..\\shared\\wood.png", parent + "/shared/wood.png"},  // made on Windows
      {"/textures/wood.png", "/textures/wood.png"},
      {"C:\\maps\\wood.jpg", "C:\\maps\\wood.jpg"},  // found by its bare name, if at all
      {"*0", ""},                                      // embedded: no file to load
  };
  std::string library;
  std::vector<std::string> materials;
  for (size_t i = 0; i < cases.size(); ++i) {
    materials.push_back("m" + std::to_string(i));
    library += "newmtl " + materials.back() + "\nmap_Kd " + cases[i].name + "\n";
  }
  dir.write("models/m.mtl", library);
  const auto document = importAssimpScene(dir.write("models/m.obj", trianglesFile("m.mtl", materials)));
  for (size_t i = 0; i < cases.size(); ++i) {
    if (const HostMaterial* material = findMaterial(*document, materials[i])) {
      EXPECT_EQ(texturesOf(*material), (std::map<std::string, std::string>{{"colour", cases[i].texture}}))
          << cases[i].name;
    }
  }
}

// Nodes holding a camera, lights and a triangle with a second camera, each light's colour and
// place chosen so every value below follows by hand.
std::string viewsFile(const std::string& animations = "") {
  const std::string lights = "<library_lights>" + light("bright", "point", "2 1 0.5") +
                             light("dim", "spot", "0.5 0.25 0") + light("day", "directional", "1 1 1") +
                             "</library_lights>\n";
  const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  return collada(cameraLibrary("90") + lights + triangleLibrary + animations, fill(R"(
<node id="cam" name="cam"><matrix sid="transform">1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1</matrix>
<instance_camera url="#lens"/></node>
<node id="lamp" name="lamp"><matrix sid="transform">1 0 0 0 0 1 0 5 0 0 1 0 0 0 0 1</matrix>
<instance_light url="#bright"/></node>
<node id="spot" name="spot"><rotate>1 0 0 -90</rotate><instance_light url="#dim"/></node>
<node id="sun" name="sun"><instance_light url="#day"/></node>
<node id="box" name="box"><matrix sid="transform">@identity</matrix><instance_geometry url="#tri"/>
<instance_camera url="#lens"/></node>
)", {{"@identity", identity}}));
}

TEST(AssimpImport, CamerasAndLightsStandForTheirNodesTurnedToTheirView) {
  zv::test::TempDir dir;
  const auto document = importAssimpScene(dir.write("views.dae", viewsFile()));
  std::vector<std::pair<std::string, int32_t>> top;
  for (const HostObject* object = document->firstObject(); object; object = object->next()) {
    top.emplace_back(nameOf(*object), object->type());
  }
  EXPECT_EQ(top, (std::vector<std::pair<std::string, int32_t>>{{"cam", objectCamera}, {"lamp", objectLight},
                                                               {"spot", objectLight}, {"sun", objectLight},
                                                               {"box", objectPolygon}}));
  expectWellFormed(*document, "views.dae");

  // A 90 degree angle on 36 mm film is 18 mm. Collada's cameras look down -Z with +Y up: the
  // host's +Z view axis turns half round about Y, after the node's move to (1, 2, 3).
  const HostObject* cam = findObject(*document, "cam");
  EXPECT_EQ(cam->parameter(cameraAperture).GetFloat(), 36);
  EXPECT_NEAR(cam->parameter(cameraFocalLength).GetFloat(), 18, 1e-5);
  const HostMatrix turned{{1, 2, 3}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  EXPECT_EQ(cam->localMatrix(), turned);
  const HostMatrix again = hpbToMatrix(matrixToHpb(cam->localMatrix()));
  expectNear(again.x, turned.x, "a turn the host's heading, pitch and bank express");

  // The point light's colour 2 1 0.5 is twice (1, 0.5, 0.25); the spot's is within 0..1. The
  // spot's node turns -90 degrees about X by Collada's right-hand rule (a pitch of +90), taking
  // the light's -Z straight down.
  const HostObject* lamp = findObject(*document, "lamp");
  EXPECT_EQ(lamp->parameter(lightType).GetInt32(), 0);
  EXPECT_EQ(lamp->parameter(lightColor).GetVector(), (Vec3{1, 0.5, 0.25}));
  EXPECT_EQ(lamp->parameter(lightBrightness).GetFloat(), 2);
  EXPECT_EQ(lamp->localMatrix().off, (Vec3{0, 5, 0}));
  const HostObject* spot = findObject(*document, "spot");
  EXPECT_EQ(spot->parameter(lightType).GetInt32(), 1);
  EXPECT_EQ(spot->parameter(lightColor).GetVector(), (Vec3{0.5, 0.25, 0}));
  EXPECT_EQ(spot->parameter(lightBrightness).GetFloat(), 1);
  expectNear(spot->localMatrix().z, {0, -1, 0}, "spot view axis");
  expectNear(spot->localMatrix().y, {0, 0, -1}, "spot up axis");
  EXPECT_EQ(findObject(*document, "sun")->parameter(lightType).GetInt32(), 0);

  // The triangle keeps its node; the node's camera is its child, turned only.
  const auto children = childrenOf(*findObject(*document, "box"));
  ASSERT_EQ(children.size(), 1u);
  EXPECT_TRUE(children[0]->isOfType(objectCamera));
  EXPECT_EQ(nameOf(*children[0]), "box");
  EXPECT_EQ(children[0]->localMatrix(), (HostMatrix{{}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}));
}

TEST(AssimpImport, CameraAnimationBecomesTracksOfTheObjectCarryingItsNode) {
  // In one second cam's x axis goes from (r, 0, r) through (1, 0, 0) to (r, 0, -r), r = cos 45:
  // RotY(H) takes x to (cos H, 0, sin H), so its heading runs from 45 through 0 to -45 degrees,
  // while it moves from x = 0 to 6. After its view turn (heading 180) the headings are 225, 180 and 135 degrees:
  // matrixToHpb gives -135 for the first, and the others stay within half a turn of the key
  // before as -180 and -225, so the turn runs the short way. box moves 4 along Z in two
  // seconds; the lamp's animation is not imported.
  const std::string r = "0.70710678";
  const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  const std::string animations =
      "<library_animations>" +
      matrixAnimation("cam", 3, "0 0.5 1",
                      r + " 0 -" + r + " 0  0 1 0 1  " + r + " 0 " + r + " 2  0 0 0 1  "
                      "1 0 0 3  0 1 0 1  0 0 1 2  0 0 0 1  " +
                      r + " 0 " + r + " 6  0 1 0 1  -" + r + " 0 " + r + " 2  0 0 0 1") +
      matrixAnimation("box", 2, "0 2", identity + "  1 0 0 0 0 1 0 0 0 0 1 4 0 0 0 1") +
      matrixAnimation("lamp", 2, "0 1", identity + "  " + identity) + "</library_animations>\n";
  zv::test::TempDir dir;
  const auto document = importAssimpScene(dir.write("moving.dae", viewsFile(animations)));

  const HostObject* cam = findObject(*document, "cam");
  ASSERT_TRUE(cam && cam->isOfType(objectCamera));
  EXPECT_EQ(cam->tracks().size(), 6u) << "position and rotation; scale is not imported";
  struct Case {
    TrackTarget target;
    std::vector<double> values;
  };
  for (const Case& c : std::vector<Case>{{TrackTarget::PositionX, {0, 3, 6}},
                                         {TrackTarget::PositionY, {1, 1, 1}},
                                         {TrackTarget::PositionZ, {2, 2, 2}},
                                         {TrackTarget::RotationH, {-0.75 * pi, -pi, -1.25 * pi}},
                                         {TrackTarget::RotationP, {0, 0, 0}},
                                         {TrackTarget::RotationB, {0, 0, 0}}}) {
    SCOPED_TRACE(static_cast<int>(c.target));
    const AnimationTrack* track = trackOf(*cam, c.target);
    ASSERT_TRUE(track && track->keyCount() == 3);
    // Collada's seconds are assimp's ticks of a millisecond.
    EXPECT_EQ(track->keys[0].time, (HostTime{0, 1000}));
    EXPECT_EQ(track->keys[1].time, (HostTime{500, 1000}));
    EXPECT_EQ(track->keys[2].time, (HostTime{1000, 1000}));
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(track->keys[k].value, c.values[k], 1e-6) << "key " << k;
  }

  // The mesh object carries box's matrix, so it gets the tracks, without a view turn.
  const HostObject* box = findObject(*document, "box");
  ASSERT_TRUE(box && box->isOfType(objectPolygon));
  const AnimationTrack* boxZ = trackOf(*box, TrackTarget::PositionZ);
  ASSERT_TRUE(boxZ && boxZ->keyCount() >= 2);
  EXPECT_EQ(boxZ->keys.back().time, (HostTime{2000, 1000}));
  EXPECT_NEAR(boxZ->keys.back().value, 4, 1e-6);
  EXPECT_NEAR(trackOf(*box, TrackTarget::RotationH)->keys.back().value, 0, 1e-6);
  EXPECT_TRUE(childrenOf(*box)[0]->tracks().empty());
  EXPECT_TRUE(findObject(*document, "lamp")->tracks().empty());

  GeData fps, first, last;
  ASSERT_TRUE(document->GetParameter(documentFps, fps) && document->GetParameter(documentMinTime, first) &&
              document->GetParameter(documentMaxTime, last));
  EXPECT_EQ(fps.GetInt32(), 30);
  EXPECT_EQ(first.GetTime(), (HostTime{0, 1000}));
  EXPECT_EQ(last.GetTime(), (HostTime{2000, 1000}));

  // A quarter second in, the heading is halfway from -135 to -180 degrees, not swung the long
  // way; RotY(H) takes the view axis z to (-sin H, 0, cos H).
  document->setTime({250, 1000});
  document->evaluate();
  const double heading = -0.875 * pi;
  expectNear(cam->localMatrix().z, {-std::sin(heading), 0, std::cos(heading)}, "view axis at 0.25 s");
  expectNear(cam->localMatrix().off, {1.5, 1, 2}, "place at 0.25 s");
}

// An ASCII FBX file, Y up, with camera "eye" at (1, 2, 3) seeing 90 degrees across, whose X
// moves from 1 to 7 in the first second; the file plays at time mode `mode` (custom rate `custom`).
std::string fbxCamera(int mode, double custom) {
  return fill(R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
GlobalSettings:  {
	Version: 1000
	Properties70:  {
		P: "UpAxis", "int", "Integer", "",1
		P: "UpAxisSign", "int", "Integer", "",1
		P: "FrontAxis", "int", "Integer", "",2
		P: "FrontAxisSign", "int", "Integer", "",1
		P: "CoordAxis", "int", "Integer", "",0
		P: "CoordAxisSign", "int", "Integer", "",1
		P: "UnitScaleFactor", "double", "Number", "",1
		P: "TimeMode", "enum", "", "",@mode
		P: "CustomFrameRate", "double", "Number", "",@custom
	}
}
Objects:  {
	NodeAttribute: 100, "NodeAttribute::eye", "Camera" {
		Properties70:  {
			P: "FieldOfView", "FieldOfView", "", "A",90
		}
		TypeFlags: "Camera"
	}
	Model: 200, "Model::eye", "Camera" {
		Version: 232
		Properties70:  {
			P: "Lcl Translation", "Lcl Translation", "", "A",1,2,3
		}
	}
	AnimationStack: 300, "AnimStack::take", "" {
	}
	AnimationLayer: 400, "AnimLayer::base", "" {
	}
	AnimationCurveNode: 500, "AnimCurveNode::T", "" {
		Properties70:  {
			P: "d|X", "Number", "", "A",1
			P: "d|Y", "Number", "", "A",2
			P: "d|Z", "Number", "", "A",3
		}
	}
	AnimationCurve: 600, "AnimCurve::", "" {
		Default: 1
		KeyVer: 4009
		KeyTime: *2 {
			a: 0,46186158000
		}
		KeyValueFloat: *2 {
			a: 1,7
		}
		KeyAttrFlags: *1 {
			a: 24836
		}
		KeyAttrDataFloat: *4 {
			a: 0,0,0,0
		}
		KeyAttrRefCount: *1 {
			a: 2
		}
	}
}
Connections:  {
	C: "OO",100,200
	C: "OO",200,0
	C: "OO",400,300
	C: "OO",500,400
	C: "OP",500,200, "Lcl Translation"
	C: "OP",600,500, "d|X"
}
)", {{"@mode", std::to_string(mode)}, {"@custom", std::to_string(custom)}});
}

TEST(AssimpImport, FbxCameraLooksAlongXAndTheDocumentTakesTheFilesFrameRate) {
  struct Case {
    int mode;
    double custom;
    int32_t fps;
  };
  zv::test::TempDir dir;
  // FBX time modes: 11 is 24 frames a second, 10 is 25, 6 is 30, 14 the custom rate (12.5,
  // rounded); 0 names none.
  for (const Case& c : std::vector<Case>{{11, -1, 24}, {10, -1, 25}, {6, -1, 30}, {14, 12.5, 13}, {0, -1, 30}}) {
    SCOPED_TRACE("time mode " + std::to_string(c.mode));
    const auto document = importAssimpScene(dir.write("eye.fbx", fbxCamera(c.mode, c.custom)));
    const HostObject* eye = document->firstObject();
    ASSERT_TRUE(eye && eye->isOfType(objectCamera) && !eye->next());
    EXPECT_NEAR(eye->parameter(cameraFocalLength).GetFloat(), 18, 1e-5);
    // FBX cameras look along +X with +Y up: the host's view axis turns a quarter round about Y,
    // a heading of -90 degrees (RotY(H) takes z to (-sin H, 0, cos H)).
    EXPECT_EQ(eye->localMatrix(), (HostMatrix{{1, 2, 3}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}}));
    const AnimationTrack* x = trackOf(*eye, TrackTarget::PositionX);
    const AnimationTrack* heading = trackOf(*eye, TrackTarget::RotationH);
    ASSERT_TRUE(x && heading);
    ASSERT_EQ(x->keyCount(), 2);
    EXPECT_EQ(x->keys[0].value, 1);
    EXPECT_EQ(x->keys[1].value, 7);
    EXPECT_DOUBLE_EQ(x->keys[1].time.seconds(), 1);
    for (const TrackKey& key : heading->keys) EXPECT_NEAR(key.value, -pi / 2, 1e-6);
    GeData fps, last;
    ASSERT_TRUE(document->GetParameter(documentFps, fps) && document->GetParameter(documentMaxTime, last));
    EXPECT_EQ(fps.GetInt32(), c.fps);
    EXPECT_DOUBLE_EQ(last.GetTime().seconds(), 1);
  }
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
           {"normal.obj", "o bad\n" + triangle + "vn nan 0 1\nf 1//1 2//1 3//1\n",
            "mesh 'bad': normal 0 is not finite"},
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
