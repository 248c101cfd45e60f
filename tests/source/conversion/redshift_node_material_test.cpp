// Built twice: into zv_conversion_tests for this build's host version, and into a program whose
// node space and converter are built for a version that reads port values through the other
// attribute. Every graph is built in code on the real host stand-in, so both programs pass alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "converter_summary.h"
#include "conversion/materials/material_record.h"
#include "conversion/materials/redshift_node_material.h"
#include "diagnostic_output.h"
#include "host_bitmap.h"
#include "host_text.h"
#include "host_version.h"
#include "node_space.h"
#include "scoped_env.h"
#include "session/sync_session.h"
#include "temp_dir.h"

namespace {

using namespace converter_test;

using cinema::String;
using cinema::Vec3;
using cinema::nodes::Graph;
using cinema::nodes::Node;
using cinema::nodes::NodeMaterial;
using cinema::nodes::Port;
using cinema::nodes::Url;
using cinema::nodes::Value;
using cinema::nodes::Vector2;
using cinema::nodes::redshiftNodeSpace;
using Zv::conversion::ConverterContext;
using Zv::conversion::ZvMaterialV2;

// Prepends the long prefix that the port ids carry, so rs("material.diffuse_color") ends in
// "nodes.core.material.diffuse_color". Node ids are not passed through it: tests give those in the
// short form, such as "material@1".
std::string rs(const std::string& lastParts) { return "com.redshift3d.redshift4c4d.nodes.core." + lastParts; }

// Builds a Redshift graph: nodes under the root, their ports, and wires from samplers (directly
// or through colour-invert nodes) to input ports.
class GraphBuilder {
 public:
  // Keeps only a reference, so the graph must outlive the builder.
  explicit GraphBuilder(Graph& graph) : graph_(graph) {}

  // A null parent means the graph's root, which is dereferenced unchecked, so the graph must have
  // one. Tests hold on to the returned reference while they add further nodes.
  Node& node(std::string id, Node* parent = nullptr) {
    return (parent ? *parent : *graph_.root()).addChild(std::move(id));
  }

  // The input port rs(name) of `node`, holding `value`.
  Port& input(Node& node, const std::string& name, Value value = {}) {
    // "path" is the one port name that is used bare; every other name gets the prefix.
    Port& port = node.inputs().addChild(name == "path" ? name : rs(name));
    port.setValue(std::move(value));
    return port;
  }

  // A texture sampler; with a "path" port when `file` is given.
  Node& sampler(const char* file = nullptr) {
    // The local variable hides the method of the same name, hence this->. The counter is shared
    // with the invert and bump nodes, so a sampler followed by an invert node gives
    // texturesampler@1 and rsmathinvcolor@2.
    Node& node = this->node("texturesampler@" + std::to_string(++count_));
    node.outputs().addChild(rs("texturesampler.outcolor"));
    if (file) input(node, "path", Url{file});
    return node;
  }

  // A new sampler wired into `target` through `inverts` colour-invert nodes.
  Node& feedSampler(Port& target, int inverts = 0) {
    // Builds the chain backwards from the target; `end` is the input still waiting for a source.
    // With two inverts, the first feeds the target, the second feeds the first one's input, and
    // the sampler feeds the second. With none, the sampler feeds the target directly.
    Port* end = &target;
    for (int i = 0; i < inverts; ++i) {
      Node& invert = invertNode();
      // connect takes the source output first and the fed input second.
      graph_.connect(*invert.outputs().children().front(), *end);
      end = invert.inputs().children().front().get();
    }
    Node& source = sampler();
    graph_.connect(*source.outputs().children().front(), *end);
    return source;
  }

  // Has exactly one input and one output, which is why callers can take children().front() on
  // either side.
  Node& invertNode() {
    Node& invert = node("rsmathinvcolor@" + std::to_string(++count_));
    invert.inputs().addChild(rs("rsmathinvcolor.input"));
    invert.outputs().addChild(rs("rsmathinvcolor.outcolor"));
    return invert;
  }

  // Wires any other node's output into `target`.
  void feedOther(Port& target) {
    // Neither a sampler nor an invert node, so a port fed by it is connected but has no texture to
    // find.
    Node& other = node("rsbumpmap@" + std::to_string(++count_));
    graph_.connect(other.outputs().addChild(rs("bumpmap.out")), target);
  }

  // For what the helpers above do not offer, such as wiring a loop or removing the graph.
  Graph& graph() { return graph_; }

 private:
  Graph& graph_;
  int count_ = 0;
};

// One row of a table test. `expect` receives a default Summary and changes only the fields that
// should differ, so an empty body states that every summarised field keeps its default.
struct Case {
  const char* what;
  std::function<void(GraphBuilder&)> build;
  std::function<void(Summary&)> expect;
  // Compared as a whole vector, so its length also checks the number of textures. Left empty, it
  // demands that the record has none.
  std::vector<bool> inverted = {};  // per slot, in slot order
};

// Gives each test its own temporary folder and session. Within one test the session is shared by
// all conversions, so its statistics add up across the rows.
class RedshiftNodeMaterialTest : public testing::Test {
 protected:
  // The document folder is the base for finding texture files, and the cache folder lies inside
  // it, so a test can look there for files that a conversion wrote.
  RedshiftNodeMaterialTest() {
    session_.documentFolder = cinema::Filename(String(dir_.str()));
    session_.cacheFolder = cinema::Filename(String(dir_ / "cache"));
    std::filesystem::create_directories(dir_ / "cache");
  }
  // The active node space is global state, and a test may change it. Resetting it here also covers
  // a test that stopped early on a failed assertion.
  ~RedshiftNodeMaterialTest() override { cinema::nodes::setActiveNodeSpace(cinema::nodes::standardNodeSpace); }

  // `converts` is the result expected from the converter. The record is returned either way, so
  // callers can also inspect what a conversion without a readable graph left behind. A null
  // material gets an empty name in its key.
  std::unique_ptr<ZvMaterialV2> convert(cinema::HostMaterial* material, bool converts = true) {
    auto record = std::make_unique<ZvMaterialV2>();
    // The context takes the addresses of the key and the session, so both must live until the call
    // returns.
    const Zv::TextureKey key{material, material ? material->name() : String(), String("Key[1]"), {0, 0, 1, 1}};
    EXPECT_EQ(Zv::conversion::convertRedshiftNodes(*record, ConverterContext{&key, &session_}), converts);
    return record;
  }

  // Each row gets a new material and graph, so nothing carries over between rows except the
  // session. The checks are non-fatal and print the row's text, so one failing row does not hide
  // the others.
  void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      NodeMaterial material(String("Steel"));
      GraphBuilder builder(material.addGraph(redshiftNodeSpace));
      c.build(builder);
      Summary expected;
      c.expect(expected);
      const auto record = convert(&material);
      EXPECT_EQ(summarise(*record), expected) << c.what;
      std::vector<bool> inverted;
      // Collected in the order in which the textures were added, which is the order the rows list
      // their flags in.
      for (const auto& texture : record->textures) inverted.push_back(texture->inverted);
      EXPECT_EQ(inverted, c.inverted) << c.what;
    }
  }

  // Must be declared before appData_, whose initialiser reads it. Members are destroyed in reverse
  // order, so the folder object also outlives the two below.
  zv::test::TempDir dir_;
  // Code that looks up this variable during a test is led into the temporary folder instead of the
  // user's own.
  zv::test::ScopedEnv appData_{"LOCALAPPDATA", dir_.str()};
  Zv::SyncSession session_;
};

// Each row puts a telling value on the node that should lose. If that node were read as well, its
// colour would appear in the summary and the row would fail.
TEST_F(RedshiftNodeMaterialTest, OutputNodeKindRanksCarPaintOverMaterialOverStandard) {
  runCases({
      {"standard material and car paint: the car paint only",
       [](GraphBuilder& g) {
         // Gloss is the opposite of roughness: 1 - 0.8 = 0.2. The red of the standard material
         // must not reach the diffuse colour.
         g.input(g.node("standardmaterial@1"), "standardmaterial.base_color", Vec3{1, 0, 0});
         g.input(g.node("carpaint@2"), "carpaint.spec_gloss", 0.8);
       },
       [](Summary& s) { s.roughness = 0.2f; s.materialType = 3; }},
      {"material two levels below a standard material: the material",
       [](GraphBuilder& g) {
         // The material sits below a group that is itself below the standard material, so it is
         // found later and deeper. It still wins, which shows that rank decides and not position.
         Node& standard = g.node("standardmaterial@1");
         g.input(standard, "standardmaterial.base_color", Vec3{1, 0, 0});
         Node& group = g.node("group@2", &standard);
         g.input(g.node("material@3", &group), "material.diffuse_color", Vec3{0, 1, 0});
       },
       [](Summary& s) { s.diffuse = u"#00FF00"; }},
      {"incandescent beside a material: the incandescent",
       [](GraphBuilder& g) {
         // The green must be ignored: the expectation leaves the diffuse colour at its default.
         g.input(g.node("material@1"), "material.diffuse_color", Vec3{0, 1, 0});
         Node& n = g.node("incandescent@2");
         g.input(n, "incandescent.color", Vec3{0, 0, 1});
         g.input(n, "incandescent.intensity", 2.0);
       },
       [](Summary& s) { s.emissive = u"#0000FF"; s.emissiveStrength = 2; s.emissiveOn = true; }},
      {"no node of the four kinds: defaults",
       [](GraphBuilder& g) { g.input(g.node("rsmaterialblender@1"), "material.diffuse_color", Vec3{0, 1, 0}); },
       [](Summary&) {}},
  });
}

// Ports that a row does not create are absent from the node, so the rows also pin down what a
// missing port means. A missing base weight counts as full weight, while a missing refraction
// weight counts as none.
TEST_F(RedshiftNodeMaterialTest, SurfaceKindsReadTheirPorts) {
  runCases({
      {"base colour black, no texture: white",
       [](GraphBuilder& g) { g.input(g.node("standardmaterial@1"), "standardmaterial.base_color", Vec3{0, 0, 0}); },
       [](Summary&) {}},
      {"base colour red, weight 0.5",
       [](GraphBuilder& g) {
         // The weight scales the colour, and the channel is cut off rather than rounded: 1 * 0.5 *
         // 255 = 127.5 becomes 127, or 7F.
         Node& n = g.node("standardmaterial@1");
         g.input(n, "standardmaterial.base_color", Vec3{1, 0, 0});
         g.input(n, "standardmaterial.base_color_weight", 0.5);
       },
       [](Summary& s) { s.diffuse = u"#7F0000"; }},
      {"standard material: specular, roughness, metalness, emission",
       [](GraphBuilder& g) {
         // The specular colour becomes one number. The mean of 0.3, 0.6 and 0.9 is 0.6, and times
         // the weight 0.5 this gives 0.3; the green channel alone would give the same. The
         // emission weight is kept apart as the strength 3 and does not brighten the colour, whose
         // green 0.5 becomes 7F.
         Node& n = g.node("standardmaterial@1");
         g.input(n, "standardmaterial.refl_color", Vec3{0.3, 0.6, 0.9});
         g.input(n, "standardmaterial.refl_weight", 0.5);
         g.input(n, "standardmaterial.refl_roughness", 0.25);
         g.input(n, "standardmaterial.metalness", 0.7);
         g.input(n, "standardmaterial.emission_color", Vec3{1, 0.5, 0});
         g.input(n, "standardmaterial.emission_weight", 3.0);
       },
       [](Summary& s) {
         s.specular = 0.3f;
         s.roughness = 0.25f;
         s.metallic = 0.7f;
         s.emissive = u"#FF7F00";
         s.emissiveStrength = 3;
         s.emissiveOn = true;
       }},
      {"standard refraction white, weight 0.25: ior from its reflection ior",
       [](GraphBuilder& g) {
         // Opacity is what refraction leaves over: 1 - 1 * 0.25 = 0.75. Letting light through also
         // sets type 1 and takes over the ior.
         Node& n = g.node("standardmaterial@1");
         g.input(n, "standardmaterial.refr_color", Vec3{1, 1, 1});
         g.input(n, "standardmaterial.refr_weight", 0.25);
         g.input(n, "standardmaterial.refl_ior", 1.33);
       },
       [](Summary& s) { s.opacity = 0.75f; s.materialType = 1; s.ior = 1.33f; }},
      {"material refraction white, weight 0.25: ior from its refraction ior",
       [](GraphBuilder& g) {
         // Same sum as for the standard material, but this kind has an ior port of its own for
         // refraction. The 9.0 is there to show up if the reflection port were read instead.
         Node& n = g.node("material@1");
         g.input(n, "material.refr_color", Vec3{1, 1, 1});
         g.input(n, "material.refr_weight", 0.25);
         g.input(n, "material.refr_ior", 1.6);
         g.input(n, "material.refl_ior", 9.0);
       },
       [](Summary& s) { s.opacity = 0.75f; s.materialType = 1; s.ior = 1.6f; }},
      {"refraction without a weight port lets nothing through",
       [](GraphBuilder& g) {
         // With the weight taken as zero the opacity stays full, and then neither type 1 nor the
         // ior of 1.33 is recorded.
         Node& n = g.node("standardmaterial@1");
         g.input(n, "standardmaterial.refr_color", Vec3{1, 1, 1});
         g.input(n, "standardmaterial.refl_ior", 1.33);
       },
       [](Summary&) {}},
      {"incandescent intensity 0: off",
       [](GraphBuilder& g) {
         // The colour is recorded although the emission is off, so the switch depends on the
         // intensity and not on the colour.
         Node& n = g.node("incandescent@1");
         g.input(n, "incandescent.color", Vec3{1, 0, 0});
         g.input(n, "incandescent.intensity", 0.0);
       },
       [](Summary& s) { s.emissive = u"#FF0000"; }},
      {"incandescent intensity 2.5: on, the rest default",
       [](GraphBuilder& g) {
         // White is not named in the expectation because it equals the default emissive colour.
         Node& n = g.node("incandescent@1");
         g.input(n, "incandescent.color", Vec3{1, 1, 1});
         g.input(n, "incandescent.intensity", 2.5);
       },
       [](Summary& s) { s.emissiveStrength = 2.5f; s.emissiveOn = true; }},
  });
}

// A sampler takes the place of the port's own value, so most rows also set a value that must not
// come through. Where the port means the opposite of the slot, as refraction does for opacity and
// gloss for roughness, the texture is marked inverted even without an invert node.
TEST_F(RedshiftNodeMaterialTest, TexturedPortsAddSlotsThroughInvertNodes) {
  runCases({
      {"base colour through one invert",
       [](GraphBuilder& g) {
         // The red is dropped: the diffuse colour stays at its default and the texture fills slot
         // 0.
         Port& color = g.input(g.node("standardmaterial@1"), "standardmaterial.base_color", Vec3{1, 0, 0});
         g.feedSampler(color, 1);
       },
       [](Summary& s) { s.slots = {0}; }, {true}},
      {"base colour through two inverts stays inverted",
       [](GraphBuilder& g) {
         // The flag is set by the first invert node and not toggled by the next, so two of them do
         // not cancel out.
         Port& color = g.input(g.node("standardmaterial@1"), "standardmaterial.base_color", Vec3{1, 0, 0});
         g.feedSampler(color, 2);
       },
       [](Summary& s) { s.slots = {0}; }, {true}},
      {"refraction sampler: opacity mask inverted; textured opacity then type 6",
       [](GraphBuilder& g) {
         // Two textures land in slot 9. The refraction one comes first and is inverted; the
         // opacity one follows uninverted and replaces type 1 with type 6. Opacity drops to 0
         // because of the sampler: the black colour at weight 0.5 would have left it at 1.
         Node& n = g.node("standardmaterial@1");
         g.input(n, "standardmaterial.refr_weight", 0.5);
         g.feedSampler(g.input(n, "standardmaterial.refr_color", Vec3{0, 0, 0}));
         g.feedSampler(g.input(n, "standardmaterial.opacity_color"));
       },
       [](Summary& s) { s.opacity = 0; s.materialType = 6; s.slots = {9, 9}; }, {true, false}},
      {"refraction sampler alone: type 1",
       [](GraphBuilder& g) {
         // There is no weight port here, which would mean no refraction for a plain colour. A
         // connected sampler counts all the same.
         Node& n = g.node("material@1");
         g.feedSampler(g.input(n, "material.refr_color"));
       },
       [](Summary& s) { s.opacity = 0; s.materialType = 1; s.slots = {9}; }, {true}},
      {"specular, roughness, metalness, emission samplers",
       [](GraphBuilder& g) {
         // The scalars go to 1 so that the textures carry the detail: roughness becomes 1 and not
         // 0.2. Specular is the exception and keeps its weight of 0.6. Only the metalness chain
         // has an invert node, hence the single true in third place.
         Node& n = g.node("material@1");
         g.input(n, "material.refl_weight", 0.6);
         g.feedSampler(g.input(n, "material.refl_color"));
         g.feedSampler(g.input(n, "material.refl_roughness", 0.2));
         g.feedSampler(g.input(n, "material.refl_metalness"), 1);
         g.feedSampler(g.input(n, "material.emission_color", Vec3{1, 0, 0}));
       },
       [](Summary& s) {
         s.specular = 0.6f;
         s.roughness = 1;
         s.metallic = 1;
         s.emissiveStrength = 1;
         s.emissiveOn = true;
         s.slots = {1, 2, 3, 6};
       },
       {false, false, true, false}},
      {"car paint gloss 0.8",
       [](GraphBuilder& g) { g.input(g.node("carpaint@1"), "carpaint.spec_gloss", 0.8); },
       [](Summary& s) { s.roughness = 0.2f; s.materialType = 3; }},
      {"car paint gloss texture without invert node is inverted",
       [](GraphBuilder& g) { g.feedSampler(g.input(g.node("carpaint@1"), "carpaint.spec_gloss", 0.8)); },
       [](Summary& s) { s.roughness = 1; s.materialType = 3; s.slots = {2}; }, {true}},
      {"bump fed by a sampler",
       [](GraphBuilder& g) { g.feedSampler(g.input(g.node("standardmaterial@1"), "standardmaterial.bump_input")); },
       [](Summary& s) { s.bump = 1; s.slots = {4}; }, {false}},
      {"bump fed by another node",
       [](GraphBuilder& g) { g.feedOther(g.input(g.node("standardmaterial@1"), "standardmaterial.bump_input")); },
       [](Summary&) {}},
      {"two invert nodes feeding each other: no sampler, the walk ends",
       [](GraphBuilder& g) {
         // The blue must survive: when the walk finds no sampler, the port's own value is used.
         Port& color = g.input(g.node("standardmaterial@1"), "standardmaterial.base_color", Vec3{0, 0, 1});
         Node& a = g.invertNode();
         Node& b = g.invertNode();
         g.graph().connect(*a.outputs().children().front(), color);
         g.graph().connect(*b.outputs().children().front(), *a.inputs().children().front());
         // Closes the loop. Going back from the colour port, the walk meets a, then b, then a
         // again, and would not end without a check. It also gives a's output a second target
         // beside the colour port.
         g.graph().connect(*a.outputs().children().front(), *b.inputs().children().front());
       },
       [](Summary& s) { s.diffuse = u"#0000FF"; }},
  });
}

// A weight that cannot be read ends the kind's readers there: nothing after it is read, and the
// car paint is not marked type 3.
TEST_F(RedshiftNodeMaterialTest, WeightReadErrorEndsTheReaderSet) {
  runCases({
      {"car paint specular weight fails",
       [](GraphBuilder& g) {
         Node& n = g.node("carpaint@1");
         // Read before the failing weight, so this red is the only value that gets through.
         g.input(n, "carpaint.base_color", Vec3{1, 0, 0});
         g.input(n, "carpaint.spec_color", Vec3{1, 1, 1});
         // The port exists and holds 0.5, so this is a failed read and not a missing port, which
         // would be no error.
         g.input(n, "carpaint.spec_weight", 0.5).setReadError(true);
         g.input(n, "carpaint.spec_gloss", 0.8);
       },
       [](Summary& s) { s.diffuse = u"#FF0000"; }},
      {"standard base weight fails before anything is written",
       [](GraphBuilder& g) {
         // The weight is read before the diffuse colour is stored, so even the readable red is
         // lost. The roughness of 0.9 comes later in the set and is not reached.
         Node& n = g.node("standardmaterial@1");
         g.input(n, "standardmaterial.base_color", Vec3{1, 0, 0});
         g.input(n, "standardmaterial.base_color_weight", 0.5).setReadError(true);
         g.input(n, "standardmaterial.refl_roughness", 0.9);
       },
       [](Summary&) {}},
      {"a failing value port reads as zero and the set goes on",
       [](GraphBuilder& g) {
         // Only weights end the set. Here the roughness becomes 0, which is neither the 0.9 on the
         // port nor the default, and the metalness after it is still read.
         Node& n = g.node("standardmaterial@1");
         g.input(n, "standardmaterial.refl_roughness", 0.9).setReadError(true);
         g.input(n, "standardmaterial.metalness", 0.5);
       },
       [](Summary& s) { s.roughness = 0; s.metallic = 0.5f; }},
  });
}

// A missing graph, root or kind node leaves the defaults under the key's names; the material type
// is recorded all the same.
TEST_F(RedshiftNodeMaterialTest, UnreadableGraphKeepsDefaultsAndNames) {
  const std::vector<std::pair<const char*, std::function<void(NodeMaterial&)>>> cases = {
      {"fetch fails",
       [](NodeMaterial& m) {
         // The graph is there and holds a material node, so only the failing fetch can explain the
         // defaults.
         GraphBuilder(m.addGraph(redshiftNodeSpace)).node("material@1");
         m.setGraphFetchFails(redshiftNodeSpace, true);
       }},
      {"no root", [](NodeMaterial& m) { m.addGraph(redshiftNodeSpace, std::make_unique<Graph>("root", false)); }},
      {"graph removed",
       [](NodeMaterial& m) {
         // The green is written before the graph is removed, so it would show in the summary if
         // the removed graph were still read.
         GraphBuilder g(m.addGraph(redshiftNodeSpace));
         g.input(g.node("material@1"), "material.diffuse_color", Vec3{0, 1, 0});
         g.graph().remove();
       }},
      {"graph only in the standard space",
       [](NodeMaterial& m) {
         // The same green in the other node space: the converter must look only in the Redshift
         // space and not fall back to this one.
         GraphBuilder g(m.addGraph(cinema::nodes::standardNodeSpace));
         g.input(g.node("material@1"), "material.diffuse_color", Vec3{0, 1, 0});
       }},
  };
  for (const auto& [what, build] : cases) {
    NodeMaterial material(String("Steel"));
    build(material);
    // Uses the default `converts`, so a material whose graph cannot be read still counts as
    // converted.
    const auto record = convert(&material);
    EXPECT_EQ(summarise(*record), Summary{}) << what;
    EXPECT_EQ(record->displayName, u"Steel") << what;
    EXPECT_EQ(record->keyName, u"Key[1]") << what;
  }
  // Without a material the converter returns false, yet it still adds its entry to the statistics.
  convert(nullptr, false);
  // One entry per row plus one for the null material: 4 + 1 = 5. The order of this line matters,
  // since every conversion in the test adds to the same list.
  EXPECT_EQ(std::get<std::vector<std::string>>(session_.statistics.at("dccmaterial_type")),
            std::vector<std::string>(cases.size() + 1, "redshift 3.5"));
}

// A sampler's file is resolved against the document's folder and named where it lies; a file
// that does not resolve, or a placement port that cannot be read, leaves the slot without image.
TEST_F(RedshiftNodeMaterialTest, SamplerSlotNamesTheResolvedFileAndItsPlacement) {
  // A real image file is needed because the sampler's path is looked up on disk. The assertions
  // are fatal, as the rows below mean nothing without it.
  cinema::HostBitmap bitmap;
  ASSERT_TRUE(bitmap.allocate(2, 2, false).ok());
  std::filesystem::create_directories(dir_ / "tex");
  ASSERT_TRUE(bitmap.savePng(cinema::Filename(String(dir_ / "tex/wood.png"))).ok());

  // One sampler and the slot it should give. The floats are compared exactly, so choose values
  // that a float holds exactly, such as 0.25 or 45.
  struct Row {
    const char* what;
    const char* file;  // nullptr: the sampler has no path port
    bool rotateFails;
    bool hasImage;
    float uTiling, vTiling, xMove, yMove, uvAngle;
  };
  // The first path names folders that do not exist here; its file name is found under tex/.
  // Placement is read only after the file has resolved, so the missing file leaves tiling 1 and
  // offset 0. Scale and offset are read before the rotation, so they survive when the rotation
  // fails, but the image does not.
  const Row rows[] = {
      {"found below tex/", "maps/old/wood.png", false, true, 2, 3, 0.25f, 0.5f, 45},
      {"not found: placement unread", "missing.png", false, false, 1, 1, 0, 0, 0},
      {"rotation read fails", "wood.png", true, false, 2, 3, 0.25f, 0.5f, 0},
      {"no path port: placement read", nullptr, false, false, 2, 3, 0.25f, 0.5f, 45},
  };
  for (const Row& row : rows) {
    // The colon is there to be removed: it must not appear in the derived file name checked below.
    NodeMaterial material(String("Oak:1"));
    GraphBuilder g(material.addGraph(redshiftNodeSpace));
    Port& color = g.input(g.node("standardmaterial@1"), "standardmaterial.base_color");
    // Wired by hand because feedSampler makes a sampler without a path port.
    Node& sampler = g.sampler(row.file);
    g.graph().connect(*sampler.outputs().children().front(), color);
    // The placement ports are set for every row, so defaults in a slot mean that the ports were
    // not read and not that they were absent.
    g.input(sampler, "texturesampler.scale", Vector2{2, 3});
    g.input(sampler, "texturesampler.offset", Vector2{0.25, 0.5});
    g.input(sampler, "texturesampler.rotate", 45.0).setReadError(row.rotateFails);

    const auto record = convert(&material);
    // Fatal, because the next line indexes the list. A slot is expected even when its image is not
    // found.
    ASSERT_EQ(record->textures.size(), 1u) << row.what;
    const auto& slot = *record->textures[0];
    EXPECT_EQ(slot.hasImage, row.hasImage) << row.what;
    EXPECT_EQ(slot.uTiling, row.uTiling) << row.what;
    EXPECT_EQ(slot.vTiling, row.vTiling) << row.what;
    EXPECT_EQ(slot.xMove, row.xMove) << row.what;
    EXPECT_EQ(slot.yMove, row.yMove) << row.what;
    EXPECT_EQ(slot.uvAngle, row.uvAngle) << row.what;
    EXPECT_FALSE(slot.localUv) << row.what;
    EXPECT_FALSE(slot.useDerivedFile) << row.what;
    // The source stays the file on disk. The derived name is material, slot and file joined by
    // underscores: Oak1, Diffuse Map and wood.png.
    if (row.hasImage) {  // where it lies, named M_S_F sanitised
      EXPECT_EQ(Zv::toUtf8String(slot.sourceFile.GetString()), dir_ / "tex/wood.png");
      EXPECT_EQ(Zv::toUtf8String(slot.derivedFile.GetString()), "Oak1_Diffuse Map_wood.png");
    }
  }
  // The derived name is only recorded. No row may have written a file to the cache.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "cache"));
}

// Each negative check breaks one condition while the others hold, so that a failure points to a
// single cause.
TEST_F(RedshiftNodeMaterialTest, DispatchTestNeedsNodeMaterialRedshiftSpaceAndGraph) {
  NodeMaterial withGraph(String("A"));
  withGraph.addGraph(redshiftNodeSpace);
  NodeMaterial standardOnly(String("B"));
  standardOnly.addGraph(cinema::nodes::standardNodeSpace);
  const cinema::HostMaterial plain(String("C"));

  // Set first, because without the Redshift space active all of the checks would be false.
  cinema::nodes::setActiveNodeSpace(redshiftNodeSpace);
  EXPECT_TRUE(Zv::conversion::isRedshiftNodeMaterial(withGraph));
  EXPECT_FALSE(Zv::conversion::isRedshiftNodeMaterial(standardOnly));
  EXPECT_FALSE(Zv::conversion::isRedshiftNodeMaterial(plain));
  withGraph.setGraphFetchFails(redshiftNodeSpace, true);
  EXPECT_FALSE(Zv::conversion::isRedshiftNodeMaterial(withGraph));
  // Makes the graph readable again, so that the last false can only come from the active node
  // space.
  withGraph.setGraphFetchFails(redshiftNodeSpace, false);
  cinema::nodes::setActiveNodeSpace(cinema::nodes::standardNodeSpace);
  EXPECT_FALSE(Zv::conversion::isRedshiftNodeMaterial(withGraph));
}

// What differs by host version: the attribute values are read through, and whether the visited
// node lines carry a source position. The search goes depth first and prints every node it visits.
TEST_F(RedshiftNodeMaterialTest, HostVersionChoosesValueAttributeAndDiagnosticForm) {
  const bool effective = cinema::hostVersion >= 2025;
  // Stands alone, without a material, because the functions under test take a port or a node
  // directly.
  Graph graph;
  GraphBuilder g(graph);
  Node& group = g.node("group@1");
  g.node("texturesampler@2", &group);
  Node& material = g.node("material@3");
  // Comes after the node being searched for. It must not be printed, which shows that the search
  // stops at the first match.
  g.node("standardmaterial@4");
  Port& weight = g.input(material, "material.diffuse_weight", 0.5);

  EXPECT_EQ(Zv::conversion::readFloatPort(weight), 0.5);
  // The attribute that this version does not use must be empty. Otherwise the 0.5 read above would
  // not prove which attribute it came from.
  const char* other = effective ? cinema::nodes::constantAttribute : cinema::nodes::effectiveValueAttribute;
  EXPECT_TRUE(std::holds_alternative<std::monostate>(weight.read(other).value));

  // Drops lines printed earlier, since the check below compares the complete list.
  cinema::clearDiagnostics();
  EXPECT_EQ(Zv::conversion::findNodeByIdPrefix(*graph.root(), "material@"), &material);
  // Versions before 2025 put this text before every line. It is compared literally, number
  // included, so it must change together with the text the converter prints.
  const std::string position = effective ? "" : "redshift_material_adapter(625): ";
  // The root is visited and printed too. The sampler inside the group comes before the group's
  // sibling, which is what depth first means here.
  EXPECT_EQ(cinema::diagnosticLines(),
            (std::vector<std::string>{position + "Id: root", position + "Id: group@1", position + "Id: texturesampler@2",
                                      position + "Id: material@3"}));
}

}  // namespace
