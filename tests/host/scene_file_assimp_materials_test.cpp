// Importing materials and their textures through assimp, from real sample models and from small
// files written with every value known.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host_material.h"
#include "host_shader.h"
#include "host_utf8.h"
#include "scene_file.h"

#include "assimp_fixture.h"
#include "temp_dir.h"

namespace cinema {
namespace {

using namespace assimp_fixture;

constexpr int32_t materialColor = 2100;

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

// ---- Real models ----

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

// ---- Small files of our own ----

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

}  // namespace
}  // namespace cinema
