// The JSON scene loader's materials, channels, layers, shaders and classic shader graphs: well-formed
// ones read back into the document model, malformed ones fail with the place and the fault.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "host_camera.h"
#include "host_utf8.h"
#include "host_version.h"
#include "octane_nodes.h"
#include "scene_file.h"
#include "scene_json_fixture.h"
#include "temp_dir.h"

namespace cinema {
namespace {

using namespace scene_json_fixture;

// Materials with channels, layers and shader links, and every kind of shader.
const char* const materialScene = R"({"format": "zv-scene/1",
 "materials": [
   {"ref": "wood", "name": "Wood", "type": 5703, "params": {"2100": [1, 0.5, 0], "2101": 0.5, "1013": 1},
    "channels": {"0": {"on": true, "shader": {"type": 5833, "name": "Grain", "file": "tex/wood.jpg"}},
                 "1": {"on": true},
                 "6": {"on": false,
                       "shader": {"type": "checker", "procedural": {"colors": [[1, 0, 0], [0, 0, 1]], "cells": 4}}},
                 "7": {"on": true, "shader": {"type": 1036473, "file": ""}}},
    "layers": [{"id": 2, "params": {"16": 2, "32": 0.3, "40": {"shader": {"type": "gradientU"}},
                                    "45": {"link": null}}},
               {"id": 0}]},
   {"ref": "corona", "name": "Corona", "type": 1032100,
    "params": {"4101": 1,
               "4301": {"shader": {"type": "noise", "procedural": {"cells": 8, "seed": 42}, "failPrepare": true}},
               "4751": {"link": null}, "4512": {"link": "wood"},
               "4851": {"shader": {"type": 1035405,
                                   "params": {"11321": {"shader": {"type": 5833, "file": "/textures/normal.png"}}}}}}},
   {"ref": "octane", "type": 1029501,
    "params": {"2563": {"shader": {"type": 1029508, "file": "../shared/paint.png",
                                   "container": {"1104": 1, "1105": 2},
                                   "transform": {"angle": 90, "tiling": [2, 4], "offset": [0.5, 0.25]}}},
               "2564": {"shader": {"type": 1029508,
                                   "container": {"1110": {"shader": {"type": "solid",
                                                                     "procedural": {"colors": [[0.2, 0.4, 0.6]]}}}}}}}}]})";

// Each test gets a freshly loaded copy of materialScene. The three material pointers borrow from
// the document and follow its file order, so a material inserted ahead of one of them would shift
// which entry the tests look at.
class MaterialScene : public JsonScene {
 protected:
  // The scene is written one folder down, in scenes/, so that its relative file names have
  // something to resolve against: "tex/wood.jpg" has to land in scenes/tex, and
  // "../shared/paint.png" has to climb out to the folder beside it.
  void SetUp() override {
    document = loadSceneFile(folder.write("scenes/materials.json", materialScene));
    // Fetched by position, not by ref: the refs "wood", "corona" and "octane" serve links inside
    // the file, while the tests rely on materials() keeping the order of the JSON array.
    wood = document->materials()[0].get();
    corona = document->materials()[1].get();
    octane = document->materials()[2].get();
  }

  // Owns the materials and, through them, their shaders. The raw pointers below are valid only
  // while this document lives, so a test must not reset it and go on using them.
  std::unique_ptr<BaseDocument> document;
  HostMaterial* wood = nullptr;
  HostMaterial* corona = nullptr;
  HostMaterial* octane = nullptr;
};

// Checks a channel's switch and its shader independently, since the file can give either state
// with or without a shader.
TEST_F(MaterialScene, ChannelsHoldTheirStateAndTheirShader) {
  // The JSON form picks the value type: an array of three numbers becomes a Vec3, and a number
  // written without a decimal point, such as the 1 of parameter 1013, becomes a 32-bit integer.
  EXPECT_EQ(wood->parameter(2100), GeData(Vec3{1, 0.5, 0}));
  EXPECT_EQ(wood->parameter(1013), GeData(int32_t(1)));
  struct Case {
    int32_t channel;
    bool on;
    // The real type ids used here are not 0, so 0 is free to mean that the channel has no shader.
    int32_t shaderType;  // 0: none
  };
  // Channel 1 is on without a shader, and channel 6 is off but keeps its checker. Channel 2 does
  // not appear in the file at all and must read as off and empty instead of failing.
  for (const Case& c : std::vector<Case>{
           {0, true, shaderBitmap}, {1, true, 0}, {2, false, 0}, {6, false, shaderChecker}, {7, true, shaderSampler}}) {
    EXPECT_EQ(wood->channelState(c.channel), c.on) << c.channel;
    const HostShader* shader = wood->channelShader(c.channel);
    // A null shader is mapped to 0 before comparing, so one line covers both the channels that
    // hold a shader and those that do not, and a missing shader is reported instead of
    // dereferenced.
    EXPECT_EQ(shader ? shader->type() : 0, c.shaderType) << c.channel;
  }
  const HostShader& grain = *wood->channelShader(0);
  EXPECT_EQ(text(grain.name()), "Grain");
  // Relative to the scene file's folder; an empty name stays empty.
  EXPECT_EQ(text(grain.parameter(bitmapFile).GetFilename()), folder / "scenes/tex/wood.jpg");
  // The file gives "" here. Joining that to the scene's folder would produce the folder's own
  // path, so the comparison with a default Filename shows that the join is skipped.
  EXPECT_EQ(wood->channelShader(7)->parameter(samplerFile), GeData(Filename()));
  // The cast is unchecked. It is valid because channel 6 is written as type "checker", which the
  // loader builds as a ProceduralShader; change that type in the scene and this cast has to change
  // as well.
  const auto& checker = static_cast<const ProceduralShader&>(*wood->channelShader(6)).settings();
  // The "colors" array fills the settings in order: its first entry becomes a and its second
  // becomes b.
  EXPECT_EQ(checker.a, (Vec3{1, 0, 0}));
  EXPECT_EQ(checker.b, (Vec3{0, 0, 1}));
  EXPECT_EQ(checker.cells, 4);
}

// Keys in a layer's "params" are offsets, not parameter ids. The value is stored on the material
// itself at base() plus the offset, so the "32" of the first layer is read back at first.base() +
// 32.
TEST_F(MaterialScene, LayerParamsLieAtTheLayersBase) {
  ASSERT_EQ(wood->reflectanceLayers().size(), 2u);
  // The argument is the layer's position in the list, not its id: position 0 holds the layer with
  // id 2, and position 1 holds the one with id 0.
  const ReflectanceLayer& first = *wood->reflectanceLayer(0);
  EXPECT_EQ(first.id, 2);
  EXPECT_EQ(wood->parameter(first.base() + 16), GeData(int32_t(2)));
  EXPECT_EQ(wood->parameter(first.base() + 32), GeData(0.3));
  // Fatal if the link is empty, because the next line dereferences the same result.
  ASSERT_TRUE(linkedShader(wood->parameter(first.base() + 40)));
  EXPECT_EQ(linkedShader(wood->parameter(first.base() + 40))->type(), shaderGradientU);
  // A null link still leaves a record in the material: an empty LinkValue, which differs from a
  // parameter that was never set.
  EXPECT_EQ(wood->parameter(first.base() + 45), GeData(LinkValue{}));
  EXPECT_EQ(wood->reflectanceLayer(1)->id, 0);
  // One past the last position gives null. A layer with id 2 does exist, so this also shows that
  // the lookup does not go by id.
  EXPECT_EQ(wood->reflectanceLayer(2), nullptr);
  // Grain, checker, sampler and gradient: every shader belongs to its material.
  EXPECT_EQ(wood->shaders().size(), 4u);
}

// The three states are a link to a target, a link record without a target, and no record at all.
// Code reading a material can tell them apart, so the loader must not fold one into another.
TEST_F(MaterialScene, ParamsLinkShadersInAllThreeStatesAndShadersNest) {
  const HostShader* noise = linkedShader(corona->parameter(4301));
  ASSERT_TRUE(noise);
  // Valid because parameter 4301 is written as type "noise", one of the procedural kinds; the cast
  // itself checks nothing.
  const auto& settings = static_cast<const ProceduralShader&>(*noise).settings();
  EXPECT_EQ(settings.kind, ProceduralKind::Noise);
  EXPECT_EQ(settings.cells, 8);
  EXPECT_EQ(settings.seed, 42u);
  // The noise entry gives only "cells" and "seed", so both colours must come from the defaults,
  // black for a and white for b.
  EXPECT_EQ(settings.a, (Vec3{0, 0, 0}));  // default colours
  EXPECT_EQ(settings.b, (Vec3{1, 1, 1}));
  BaseDocument other;
  // linkedShader returns a pointer to const while prepare() is a non-const call. The shader
  // belongs to the fixture's own mutable document, so casting the const away is well defined.
  EXPECT_FALSE(const_cast<HostShader*>(noise)->prepare(other));  // failPrepare

  EXPECT_EQ(corona->parameter(4751), GeData(LinkValue{}));  // a record pointing nowhere
  // Parameter 4802 is not in the file. Reading it gives a value of type Nil, unlike 4751 above,
  // which is present but empty.
  EXPECT_EQ(corona->parameter(4802).GetType(), GeDataType::Nil);
  // A link may name another material by its ref; the stored target is the very object in the
  // document's list, so comparing pointers is enough.
  EXPECT_EQ(corona->parameter(4512), GeData(LinkValue{wood}));
  // Follows a chain of two shaders: material parameter 4851 links the 1035405 shader, whose own
  // parameter 11321 links a bitmap. A shader's "params" accept inline shaders just as a material's
  // do.
  const HostShader* normal = linkedShader(corona->parameter(4851));
  ASSERT_TRUE(normal);
  EXPECT_EQ(normal->type(), 1035405);
  const HostShader* inner = linkedShader(normal->parameter(11321));
  ASSERT_TRUE(inner);
  EXPECT_EQ(text(inner->parameter(bitmapFile).GetFilename()), "/textures/normal.png");  // absolute: kept
  // The noise, the 1035405 shader and the bitmap nested inside it make three. A nested shader is
  // listed by the material as well, not only reachable through the shader that links it.
  EXPECT_EQ(corona->shaders().size(), 3u);
}

// An image texture keeps its data in a container instead of ordinary parameters, which is why
// these checks go through container() and not parameter().
TEST_F(MaterialScene, ImageTexturesKeepTheirContainerAndUvTransform) {
  const HostShader* texture = linkedShader(octane->parameter(2563));
  ASSERT_TRUE(texture && texture->container());
  const auto& container = *texture->container();
  // "../shared/paint.png" starts from scenes/, and the ".." is resolved away: the result is the
  // plain path to shared/paint.png, with no "scenes/.." left in it.
  EXPECT_EQ(text(container.at(imageTextureFile).GetFilename()), folder / "shared/paint.png");
  // The file sets these by raw id, 1104 to 1 and 1105 to 2, while the test reads them by the named
  // constants, so it also ties the constants to those ids.
  EXPECT_EQ(container.at(imageTextureInvert), GeData(int32_t(1)));
  EXPECT_EQ(container.at(imageTextureKind), GeData(int32_t(2)));
  // The "transform" key is not stored on the texture as numbers. The loader makes a separate
  // UvTransform and links it from the container's UV slot, where asUvTransform recognises it.
  const UvTransform* transform = asUvTransform(container.at(imageTextureUv).GetLink().target);
  ASSERT_TRUE(transform);
  const auto& uv = *transform->container();
  // The 90 of the file is stored as pi / 2, about 1.5708 radians. The conversion may round, hence
  // a tolerance here, whereas tiling and offset are copied unchanged and compared exactly.
  EXPECT_NEAR(uv.at(uvAngle).GetFloat(), std::numbers::pi / 2, 1e-15);  // degrees in the file
  // Each pair is split in the order u, v: tiling [2, 4] gives 2 for U and 4 for V. The two numbers
  // differ so that a swap would show.
  EXPECT_EQ(uv.at(uvTilingU).GetFloat(), 2.0);
  EXPECT_EQ(uv.at(uvTilingV).GetFloat(), 4.0);
  EXPECT_EQ(uv.at(uvOffsetU).GetFloat(), 0.5);
  EXPECT_EQ(uv.at(uvOffsetV).GetFloat(), 0.25);

  // Container 1110 linking a shader that is no UV transform.
  const HostShader* plain = linkedShader(octane->parameter(2564));
  // Fatal, since the lines below go through this shader's container.
  ASSERT_TRUE(plain);
  // The UV slot accepts any inline shader, so holding a link there does not make its target a UV
  // transform. The link must still be readable as an ordinary shader.
  const HostShader* solid = linkedShader(plain->container()->at(imageTextureUv));
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->type(), shaderSolid);
  // asUvTransform answers null for a shader of another type, so callers can use its result as the
  // type test before reading the UV values.
  EXPECT_FALSE(asUvTransform(solid));
  EXPECT_EQ(static_cast<const ProceduralShader&>(*solid).settings().a, (Vec3{0.2, 0.4, 0.6}));
}

// An Octane material as the conversion reads it: its kind, flag and float in the container, a
// constant colour shader on the diffuse link and a blackbody emission node on link 2557.
TEST_F(JsonScene, OctaneMaterialsKeepTheirKindInTheContainerAndLinkTheirNodes) {
  // Parameters 2563 and 2575 are given as plain 1 beside the shader links, so the material mixes
  // ordinary numbers and linked nodes within the same "params".
  const auto document = load(R"({"format": "zv-scene/1", "materials": [
    {"ref": "octane", "type": 1029501, "container": {"2509": 2516, "2573": 1, "2551": 1.0},
     "params": {"2563": 1, "2517": {"shader": {"type": 1029504, "params": {"1200": [1, 0.5, 0]}}},
                "2575": 1, "2557": {"shader": {"type": 1029641, "params": {"2020": 3300.0, "2021": 2.5}}}}}]})");
  const HostMaterial& octane = *document->materials()[0];
  EXPECT_TRUE(octane.isOfType(materialOctane));
  ASSERT_TRUE(octane.container());
  // Comparing the whole map also proves that nothing else was added. The value of 2551 is written
  // 1.0 and stays a float, while the 1 of 2573 becomes an integer.
  EXPECT_EQ(*octane.container(), (std::map<int32_t, GeData>{
                                     {2509, GeData(int32_t(2516))}, {2573, GeData(int32_t(1))}, {2551, GeData(1.0)}}));
  // Container entries and parameters are separate stores even where both use numeric ids; a value
  // given in "container" must not turn up among the parameters.
  EXPECT_EQ(octane.parameter(2509).GetType(), GeDataType::Nil);  // the container only
  const HostShader* color = linkedShader(octane.parameter(2517));
  ASSERT_TRUE(color);
  EXPECT_TRUE(color->isOfType(shaderOctaneColor));
  EXPECT_EQ(color->parameter(octaneColorValue), GeData(Vec3{1, 0.5, 0}));
  const HostShader* emission = linkedShader(octane.parameter(2557));
  ASSERT_TRUE(emission);
  EXPECT_TRUE(emission->isOfType(emissionBlackbody));
  EXPECT_EQ(emission->parameter(blackbodyTemperature), GeData(3300.0));
  EXPECT_EQ(emission->parameter(blackbodyPower), GeData(2.5));
  // One for each of the two links, 2517 and 2557. The plain numbers in 2563 and 2575 create no
  // shader.
  EXPECT_EQ(octane.shaders().size(), 2u);
}

// A Redshift material's graph: the list in branch "Node" holds the graph root, whose children
// are the shader nodes; an input names its source by ref, here one read after it.
TEST_F(JsonScene, BranchesHoldClassicShaderGraphsWithTheirConnections) {
  // Written into scenes/ because the TextureSampler's relative file name is resolved against the
  // scene file's folder and checked further down.
  const auto document = loadSceneFile(folder.write("scenes/redshift.json", R"({"format": "zv-scene/1",
   "objects": [{"ref": "probe", "type": "null"}],
   "materials": [{"ref": "rs", "type": 1036224, "branches": [
     {"name": "Other", "head": false},
     {"name": "Node", "nodes": [{"ref": "graph", "class": "ShaderGraph", "children": [
       {"ref": "out", "class": "Output", "inputs": [{"id": 10000, "from": "mat"}]},
       {"ref": "mat", "class": "StandardMaterial", "params": {"10100": [0.8, 0.2, 0.1], "10101": 0.5},
        "inputs": [{"id": 10110, "from": "tex"}, {"id": 10120}, {"id": 10130, "from": null}]},
       {"ref": "tex", "type": 1001102, "class": "TextureSampler", "file": "tex/wood.png",
        "params": {"10011": [2, 3, 0], "10013": 45.0, "1": {"link": "probe"}}}]}]}]}]})"));
  const HostMaterial& rs = *document->materials()[0];
  // There is room for more branches than the file has, so the returned count comes from the
  // material and not from the size of the array.
  BranchInfo branches[4];
  ASSERT_EQ(rs.branchInfo(branches, 4), 2);
  EXPECT_EQ(text(branches[0].name), "Other");
  // With "head" false the branch is still listed, but it has no node list. Code that walks the
  // branches must therefore test head before using it.
  EXPECT_EQ(branches[0].head, nullptr);
  EXPECT_EQ(text(branches[1].name), "Node");
  ASSERT_TRUE(branches[1].head);

  // The head is the list and not a node; the graph root is the first node in that list.
  const ShaderGraphNode* graph = branches[1].head->first();
  ASSERT_TRUE(graph);
  EXPECT_EQ(graph->next(), nullptr);
  // The "graph" entry gives no "type", so this is the default type of a node. The sampler below
  // gives 1001102 explicitly.
  EXPECT_TRUE(graph->isOfType(shaderGraphNodeType));
  // The "class" key is shorthand for a string parameter of the node, so it is read back like any
  // other parameter.
  EXPECT_EQ(text(graph->parameter(shaderGraphClass).GetString()), "ShaderGraph");
  const ShaderGraphNode* out = graph->down();
  // Verifies the three children in one step before the pointers are followed. They hang below the
  // root in file order: out, mat, tex.
  ASSERT_TRUE(out && out->next() && out->next()->next());
  const ShaderGraphNode* mat = out->next();
  const ShaderGraphNode* tex = mat->next();
  EXPECT_EQ(tex->next(), nullptr);
  EXPECT_EQ(tex->up(), graph);

  ASSERT_EQ(out->inputCount(), 1);
  EXPECT_EQ(out->input(0)->mainId, 10000);
  // The source is a pointer to the node itself. "mat" comes after "out" in the file, so inputs can
  // only be connected once the material's nodes have been read.
  EXPECT_EQ(out->input(0)->source, mat);
  // An input exists once it is listed, connected or not. Of these three, 10110 names a source,
  // 10120 leaves "from" out and 10130 gives null; the last two both end up with a null source.
  ASSERT_EQ(mat->inputCount(), 3);
  EXPECT_EQ(mat->input(0)->mainId, 10110);
  EXPECT_EQ(mat->input(0)->source, tex);
  EXPECT_EQ(mat->input(1)->mainId, 10120);
  EXPECT_EQ(mat->input(1)->source, nullptr);
  EXPECT_EQ(mat->input(2)->source, nullptr);
  EXPECT_EQ(mat->parameter(10100), GeData(Vec3{0.8, 0.2, 0.1}));
  EXPECT_EQ(mat->parameter(10101), GeData(0.5));

  EXPECT_TRUE(tex->isOfType(1001102));
  // "file" on a sampler node is stored as parameter 1000, as a Filename already joined to the
  // scene's folder.
  EXPECT_EQ(tex->parameter(1000), GeData(Filename(stringOf(folder / "scenes/tex/wood.png"))));
  EXPECT_EQ(tex->parameter(10011), GeData(Vec3{2, 3, 0}));
  EXPECT_EQ(tex->parameter(10013), GeData(45.0));
  // Links in a graph node's "params" reach the whole document, here the object "probe", whereas an
  // input's "from" finds only nodes of the same material.
  EXPECT_EQ(tex->parameter(1), GeData(LinkValue{document->firstObject()}));
  EXPECT_EQ(tex->inputCount(), 0);
}

// A file whose only material is `material` (JSON text), materials[0].
std::string withMaterial(const std::string& material) {
  // The text is pasted in unchecked, so a caller can pass malformed content. The material always
  // sits at index 0, which is why the expected messages begin with materials[0].
  return R"({"format": "zv-scene/1", "materials": [)" + material + "]}";
}

// withMaterial for a Redshift material whose branch "Node" holds `nodes` (JSON text).
std::string withNodes(const std::string& nodes) {
  // `nodes` must be the whole array, brackets included. The nodes land in branches[0], and the
  // closing text ends the branch, the branch list and the material in that order.
  return withMaterial(R"({"ref": "m", "type": 1036224, "branches": [{"name": "Node", "nodes": )" + nodes + "}]}");
}

// withMaterial for a standard material holding `shader` in channel 0.
std::string withShader(const std::string& shader) {
  // No "type" is given, so the material is a standard one. That matters, because channels are
  // refused on other types and the shader would never be reached.
  return withMaterial(R"({"ref": "m", "channels": {"0": {"on": true, "shader": )" + shader + "}}}");
}

// `levels` shaders, each linking the next in parameter 1.
std::string nestedShaders(int levels) {
  // nestedShaders(3) opens two linking shaders, places a bare {"type": 1} in the middle and closes
  // twice. `levels` counts the innermost shader too, so both loops run levels - 1 times.
  std::string shaders;
  for (int i = 1; i < levels; ++i) shaders += R"({"type": 1, "params": {"1": {"shader": )";
  shaders += R"({"type": 1})";
  // Three braces for each level: one ends the {"shader": ...} value, one the "params" object and
  // one the shader itself.
  for (int i = 1; i < levels; ++i) shaders += "}}}";
  return withShader(shaders);
}

// `levels` graph nodes, each the only child of the one before.
std::string nestedNodes(int levels) {
  // nestedNodes(3) produces [{"children": [{"children": [{}]}]}]. The innermost {} is a valid
  // node, because a node needs neither a class nor a ref.
  std::string nodes;
  for (int i = 1; i < levels; ++i) nodes += R"({"children": [)";
  nodes += "{}";
  for (int i = 1; i < levels; ++i) nodes += "]}";
  return withNodes("[" + nodes + "]");
}

// Each case is a complete file with a single fault, so the message can only be about that fault.
// The expected text pins both the path to the spot and the wording.
TEST_F(JsonScene, MalformedMaterialsAndShadersFailNamingThePlaceAndTheFault) {
  struct Case {
    std::string content;
    // Only has to occur somewhere in the message, so a long path may be shortened: "shader.type:
    // ..." stands for "materials[0].channels.0.shader.type: ...".
    std::string fragment;
  };
  // Limits are probed one step outside: channel 14 where 13 is the last, layer id 65536 where
  // 65535 is, offset 512 where 511 is. A key that is no number, such as "color", gets the same
  // answer as one out of range. "transform" and container 1110 exclude each other because both
  // fill the same UV slot.
  const std::vector<Case> cases = {
      // Materials: channels and layers.
      {withMaterial(R"({"ref": "m", "chanels": {}})"), "materials[0]: unknown key \"chanels\""},
      {withMaterial(R"({"ref": "m", "type": 1032100, "channels": {}})"),
       "materials[0].channels: channels belong to standard materials (5703)"},
      {withMaterial(R"({"ref": "m", "type": 1032100, "layers": []})"),
       "materials[0].layers: layers belong to standard materials (5703)"},
      {withMaterial(R"({"ref": "m", "channels": {"14": {"on": true}}})"),
       "materials[0].channels.14: channel ids are 0 to 13"},
      {withMaterial(R"({"ref": "m", "channels": {"color": {"on": true}}})"),
       "materials[0].channels.color: channel ids are 0 to 13"},
      {withMaterial(R"({"ref": "m", "channels": {"0": {"shader": {"type": 5833}}}})"),
       "materials[0].channels.0: missing \"on\""},
      {withMaterial(R"({"ref": "m", "channels": {"0": {"on": 1}}})"),
       "materials[0].channels.0.on: expected true or false, not 1"},
      {withMaterial(R"({"ref": "m", "channels": {"0": {"on": true, "shader": null}}})"),
       "materials[0].channels.0.shader: expected an object, not null"},
      {withMaterial(R"({"ref": "m", "layers": [{"params": {}}]})"), "materials[0].layers[0]: missing \"id\""},
      {withMaterial(R"({"ref": "m", "layers": [{"id": 65536}]})"),
       "materials[0].layers[0].id: expected an integer from 0 to 65535, not 65536"},
      {withMaterial(R"({"ref": "m", "layers": [{"id": 1}, {"id": 1}]})"),
       "materials[0].layers[1].id: the layer id 1 is used twice"},
      {withMaterial(R"({"ref": "m", "layers": [{"id": 1, "params": {"512": 1}}]})"),
       "materials[0].layers[0].params.512: layer parameter offsets are 0 to 511"},
      {withMaterial(R"({"ref": "m", "layers": [{"id": 1, "params": {"-1": 1}}]})"),
       "materials[0].layers[0].params.-1: layer parameter offsets are 0 to 511"},
      // Material params and links.
      {withMaterial(R"({"ref": "m", "params": {"1": true}})"),
       "materials[0].params.1: expected a number, [x, y, z], a string, {\"link\": ...} or {\"shader\": ...}, not true"},
      {withMaterial(R"({"ref": "m", "params": {"1": {}}})"),
       "materials[0].params.1: expected either \"link\" or \"shader\""},
      {withMaterial(R"({"ref": "m", "params": {"1": {"link": null, "shader": {"type": 5833}}}})"),
       "materials[0].params.1: expected either \"link\" or \"shader\""},
      {withMaterial(R"({"ref": "m", "params": {"1": {"link": "nope"}}})"),
       "materials[0].params.1.link: no object or material has the ref \"nope\""},
      {withObject(R"({"type": "null", "params": {"1": {"shader": {"type": 5833}}}})"),
       "objects[1].params.1: unknown key \"shader\""},
      // Shaders.
      {withShader(R"({"file": "a.png"})"), "materials[0].channels.0.shader: missing \"type\""},
      {withShader(R"({"type": "bitmap"})"), "channels.0.shader.type: unknown shader type \"bitmap\""},
      {withShader(R"({"type": 5833, "fil": "a.png"})"), "materials[0].channels.0.shader: unknown key \"fil\""},
      {withShader(R"({"type": 1900101})"), "shader.type: shader 1900101 is written as {\"type\": \"checker\"}"},
      {withShader(R"({"type": 1900110})"),
       "shader.type: shader 1900110 is written as \"transform\" of an image texture (1029508)"},
      {withShader(R"({"type": 5833, "file": 7})"), "channels.0.shader.file: expected a string, not 7"},
      {withShader(R"({"type": 1029504, "file": "a.png"})"),
       "channels.0.shader.file: only bitmap (5833), image texture (1029508) and sampler (1036473) shaders hold a file"},
      {withShader(R"({"type": 5833, "failPrepare": "yes"})"), "shader.failPrepare: expected true or false"},
      {withShader(R"({"type": 5833,
                      "params": {"1000": {"shader": {"type": "solid", "procedural": {"colors": [1, 2]}}}}})"),
       "shader.params.1000.shader.procedural.colors: expected one colour, not an array of 2"},
      {withShader(R"({"type": "checker", "procedural": {"colors": [[1, 0, 0]]}})"),
       "shader.procedural.colors: expected two colours, not an array of 1"},
      {withShader(R"({"type": "checker", "procedural": {"colors": [[1, 0, 0], [0, 1]]}})"),
       "shader.procedural.colors[1]: expected [x, y, z], not an array of 2"},
      {withShader(R"({"type": "checker", "procedural": {"cells": 0}})"),
       "shader.procedural.cells: expected an integer from 1 to 65536, not 0"},
      {withShader(R"({"type": "checker", "procedural": {"seed": 1}})"), "shader.procedural: unknown key \"seed\""},
      {withShader(R"({"type": "gradientU", "procedural": {"cells": 2}})"), "shader.procedural: unknown key \"cells\""},
      {withShader(R"({"type": "noise", "procedural": {"seed": -1}})"),
       "shader.procedural.seed: expected an integer from 0 to 4294967295, not -1"},
      {withShader(R"({"type": 5833, "procedural": {}})"),
       "shader.procedural: only checker, gradientU, solid and noise shaders are procedural"},
      {withShader(R"({"type": 5833, "transform": {}})"),
       "shader.transform: only image texture shaders (1029508) have a transform"},
      {withShader(R"({"type": 1029508, "transform": {"scale": [1, 1]}})"), "shader.transform: unknown key \"scale\""},
      {withShader(R"({"type": 1029508, "transform": {"tiling": [1]}})"), "shader.transform.tiling: expected [u, v]"},
      {withShader(R"({"type": 1029508, "container": {"1110": {"link": null}}, "transform": {}})"),
       "shader.transform: give \"transform\" or container 1110, not both"},
      {withShader(R"({"type": 1029508, "container": {"x": 1}})"),
       "shader.container.x: parameter ids are 32-bit integers"},
      {nestedShaders(257), "shaders nest deeper than 256 levels"},
      // A material's own container.
      {withMaterial(R"({"ref": "m", "type": 1029501, "container": {"2509": true}})"),
       "materials[0].container.2509: expected a number, [x, y, z], a string, {\"link\": ...} or {\"shader\": ...}"},
      {withMaterial(R"({"ref": "m", "container": [1]})"), "materials[0].container: expected an object, not an array"},
      // Branches and classic graph nodes.
      {withMaterial(R"({"ref": "m", "branches": [{"nodes": []}]})"), "materials[0].branches[0]: missing \"name\""},
      {withMaterial(R"({"ref": "m", "branches": [{"name": "Node", "head": false, "nodes": []}]})"),
       "materials[0].branches[0].nodes: a branch without a head holds no nodes"},
      {withNodes(R"([{"clas": "Material"}])"), "branches[0].nodes[0]: unknown key \"clas\""},
      {withNodes(R"([{"ref": "a", "inputs": [{"id": 1, "from": "b"}]}])"),
       "materials[0].branches[0].nodes[0].inputs[0].from: no node of this material has the ref \"b\""},
      {withNodes(R"([{"ref": "a", "children": [{"ref": "a"}]}])"),
       "nodes[0].children[0].ref: the node ref \"a\" is used twice"},
      {withNodes(R"([{"inputs": [{"from": "a"}]}])"), "nodes[0].inputs[0]: missing \"id\""},
      {withNodes(R"([{"inputs": [{"id": 1, "from": ""}]}])"), "nodes[0].inputs[0].from: empty ref"},
      {withNodes(R"([{"class": "Material", "file": "a.png"}])"),
       "nodes[0].file: only TextureSampler nodes hold a file"},
      {withNodes(R"([{"class": "TextureSampler", "params": {"1000": "a.png"}, "file": "a.png"}])"),
       "nodes[0].file: give \"file\" or param 1000, not both"},
      {withNodes(R"([{"class": "Material", "params": {"1001": "Material"}}])"),
       "nodes[0].params.1001: give \"class\" or param 1001, not both"},
      {withNodes(R"([{"params": {"1": {"shader": {"type": 5833}}}}])"), "nodes[0].params.1: unknown key \"shader\""},
      {withNodes(R"([{"params": {"1": {"link": "nowhere"}}}])"),
       "nodes[0].params.1.link: no object or material has the ref \"nowhere\""},
      {nestedNodes(257), "nodes nest deeper than 256 levels"},
  };
  // Non-fatal expectations keep the loop going, so one run reports every case that differs.
  for (const Case& c : cases) {
    const std::string message = messageOf(write(c.content));
    // rfind with start position 0 can match only at the beginning, so this is a starts-with test:
    // the message must open with the name of the scene file.
    EXPECT_EQ(message.rfind("scene.json: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.fragment), std::string::npos) << "message: " << message << "\nwanted: " << c.fragment;
  }
  // The other side of the limit: 256 levels load where 257 failed above. The channel's own shader
  // counts as the first level, and the material lists all 256 however deep they sit.
  EXPECT_EQ(load(nestedShaders(256))->materials()[0]->shaders().size(), 256u);
  // Loading without an exception is all that is asked here; the depth limit for graph nodes also
  // lies between 256 and 257.
  EXPECT_NO_THROW(load(nestedNodes(256)));
}

// R23 has no node materials: it opens a node material as the standard material it is, and has
// no node space to make active.
TEST_F(JsonScene, NodeMaterialsAreStandardMaterialsToAHostWithoutThem) {
  // The expectations below hold only for a host without node materials, so on any other build the
  // test is skipped instead of failing.
  if (hostHasNodeMaterials) GTEST_SKIP() << "this build's host has node materials";
  // "nodeSpace" and "graphs" must be accepted by such a host too. Were they treated as unknown
  // keys, the load would throw before the first expectation.
  const auto document = load(R"({"format": "zv-scene/1", "document": {"nodeSpace": "net.maxon.nodespace.standard"},
                                 "materials": [{"ref": "m", "name": "Nodes", "graphs": {"space": {"root": null}}}]})");
  ASSERT_EQ(document->materials().size(), 1u);
  // The material gives no "type", so it takes the standard one, and its "graphs" entry does not
  // change that.
  EXPECT_TRUE(document->materials()[0]->isOfType(materialStandard));
  EXPECT_FALSE(document->materials()[0]->isNodeMaterial());
}

}  // namespace
}  // namespace cinema
