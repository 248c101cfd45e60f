// The JSON scene loader's node materials: graphs by node space, their nodes, ports, values and
// wires read back through the host's node API; the document's node space; malformed ones fail with
// the place and the fault. Built only for hosts with node materials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node_space.h"
#include "scene_file.h"
#include "scene_json_fixture.h"

namespace cinema {
namespace {

using namespace scene_json_fixture;

// The README's example (a sampler wired through an invert node into a standard material's base
// colour) with two more ports, beside a graph without root and one whose fetching fails.
const char* const nodeScene = R"({"format": "zv-scene/1",
 "document": {"nodeSpace": "com.redshift3d.redshift4c4d.class.nodespace"},
 "materials": [{"ref": "wood", "name": "Wood", "graphs": {
   "com.redshift3d.redshift4c4d.class.nodespace": {
     "root": {"id": "root", "children": [
       {"id": "texturesampler@1",
        "inputs": {"tex0": {"ports": {"path": {"value": {"url": "tex/wood.png"}}}}, "scale": {"value": [2, 2]}},
        "outputs": {"outcolor": {}}},
       {"id": "invert@1", "inputs": {"input": {}}, "outputs": {"out": {}}},
       {"id": "standardmaterial@1",
        "inputs": {"base_color": {"value": [0.8, 0.8, 0.8]}, "metalness": {"value": 1},
                   "refl_roughness": {"value": 0.25, "readError": true}},
        "outputs": {"outcolor": {}}}]},
     "wires": [{"from": "texturesampler@1/outcolor", "to": "invert@1/input"},
               {"from": "invert@1/out", "to": "standardmaterial@1/base_color"}]},
   "net.maxon.nodespace.standard": {"root": null},
   "net.maxon.nodespace.other": {"root": {"id": "root"}, "fetchFails": true}}}]})";

class NodeMaterialScene : public JsonScene {
 protected:
  void SetUp() override { nodes::setActiveNodeSpace(nodes::standardNodeSpace); }
  void TearDown() override { nodes::setActiveNodeSpace(nodes::standardNodeSpace); }

  // The value the host reads for `port`; a failed read is marked by `ok`.
  static nodes::ValueRead read(const nodes::Port& port) { return port.read(nodes::valueAttribute()); }
};

TEST_F(NodeMaterialScene, GraphsHoldTheirNodesPortsValuesAndWires) {
  const auto document = loadSceneFile(folder.write("scenes/nodes.json", nodeScene));
  const HostMaterial& wood = *document->materials()[0];
  ASSERT_TRUE(wood.isNodeMaterial());
  EXPECT_TRUE(wood.isOfType(materialStandard));
  EXPECT_EQ(text(wood.name()), "Wood");
  const nodes::Graph* graph = nodes::graphOf(wood, nodes::redshiftNodeSpace);
  ASSERT_TRUE(graph && graph->root());
  const nodes::Node& root = *graph->root();
  EXPECT_EQ(root.id(), "root");
  ASSERT_EQ(root.children().size(), 3u);
  const nodes::Node& sampler = *root.children()[0];
  const nodes::Node& invert = *root.children()[1];
  const nodes::Node& standard = *root.children()[2];
  EXPECT_EQ(sampler.id(), "texturesampler@1");
  EXPECT_EQ(standard.id(), "standardmaterial@1");

  // Values of each form; a nested port; a port that exists without a value; a failing read.
  const nodes::Port* path = sampler.inputs().child("tex0")->child("path");
  ASSERT_TRUE(path);
  EXPECT_EQ(read(*path).value, nodes::Value(nodes::Url{folder / "scenes/tex/wood.png"}));
  EXPECT_EQ(read(*sampler.inputs().child("scale")).value, nodes::Value(nodes::Vector2{2, 2}));
  EXPECT_EQ(read(*standard.inputs().child("metalness")).value, nodes::Value(1.0));
  const nodes::ValueRead empty = read(*sampler.outputs().child("outcolor"));
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(empty.value));
  EXPECT_FALSE(read(*standard.inputs().child("refl_roughness")).ok);

  // Sampler → invert → base colour, which keeps its own value beside the wire.
  const nodes::Port& baseColor = *standard.inputs().child("base_color");
  EXPECT_EQ(read(baseColor).value, nodes::Value(Vec3{0.8, 0.8, 0.8}));
  const std::vector<nodes::Port*> intoBase = baseColor.connections(0, nodes::allWiresMask, 1);
  ASSERT_EQ(intoBase.size(), 1u);
  EXPECT_EQ(intoBase[0], invert.outputs().child("out"));
  const std::vector<nodes::Port*> intoInvert = invert.inputs().child("input")->connections(0, nodes::allWiresMask, 1);
  ASSERT_EQ(intoInvert.size(), 1u);
  EXPECT_EQ(&intoInvert[0]->node(), &sampler);
  EXPECT_TRUE(sampler.inputs().child("scale")->connections(0, nodes::allWiresMask, 1).empty());
}

TEST_F(NodeMaterialScene, GraphsMayLackARootOrFailToBeFetched) {
  const auto document = load(nodeScene);
  const HostMaterial& wood = *document->materials()[0];
  const nodes::Graph* standard = nodes::graphOf(wood, nodes::standardNodeSpace);
  ASSERT_TRUE(standard);
  EXPECT_EQ(standard->root(), nullptr);
  EXPECT_FALSE(nodes::hasGraph(wood, "net.maxon.nodespace.other"));
  EXPECT_FALSE(nodes::hasGraph(wood, "net.maxon.nodespace.none"));
}

TEST_F(NodeMaterialScene, TheDocumentSetsTheActiveNodeSpaceOnceLoaded) {
  load(nodeScene);
  EXPECT_EQ(nodes::activeNodeSpace(), nodes::redshiftNodeSpace);
  load(R"({"format": "zv-scene/1"})");
  EXPECT_EQ(nodes::activeNodeSpace(), nodes::redshiftNodeSpace);  // absent: unchanged
  // A file that fails after its node space was read sets nothing.
  EXPECT_NE(messageOf(write(R"({"format": "zv-scene/1", "document": {"nodeSpace": "a.b.c"},
                                "materials": [{"ref": "m", "params": {"1": {"link": "nowhere"}}}]})")),
            "(loaded)");
  EXPECT_EQ(nodes::activeNodeSpace(), nodes::redshiftNodeSpace);
}

// A node material whose Redshift graph has the root `root` (JSON text) and the wires `wires`.
std::string withGraph(const std::string& root, const std::string& wires = "[]") {
  return R"({"format": "zv-scene/1", "materials": [{"ref": "m", "graphs": {"rs": {"root": )" + root + R"(, "wires": )" +
         wires + "}}}]}";
}

// A graph of two nodes, "a" with output "out" and "b" with input "in", and the wire `wire`.
std::string withWire(const std::string& wire) {
  return withGraph(R"({"id": "root", "children": [{"id": "a", "outputs": {"out": {}}, "inputs": {"in": {}}},
                                                {"id": "b", "inputs": {"in": {}}}]})",
                   "[" + wire + "]");
}

// A node whose input "p" holds `value` (JSON text).
std::string withValue(const std::string& value) {
  return withGraph(R"({"id": "root", "inputs": {"p": {"value": )" + value + "}}}");
}

// `levels` nodes, each the only child of the one before; and `levels` ports, each in the one before.
std::string nestedNodes(int levels) {
  std::string root;
  for (int i = 1; i < levels; ++i) root += R"({"id": "n)" + std::to_string(i) + R"(", "children": [)";
  root += R"({"id": "last"})";
  for (int i = 1; i < levels; ++i) root += "]}";
  return withGraph(root);
}
std::string nestedPorts(int levels) {
  std::string ports;
  for (int i = 1; i < levels; ++i) ports += R"({"p": {"ports": )";
  ports += R"({"p": {}})";
  for (int i = 1; i < levels; ++i) ports += "}}";
  return withGraph(R"({"id": "root", "inputs": )" + ports + "}");
}

TEST_F(NodeMaterialScene, MalformedGraphsFailNamingThePlaceAndTheFault) {
  struct Case {
    std::string content;
    std::string fragment;
  };
  const std::string graphAt = "materials[0].graphs.rs";
  const std::vector<Case> cases = {
      // The material and the graph.
      {R"({"format": "zv-scene/1", "materials": [{"ref": "m", "type": 1036224, "graphs": {}}]})",
       "materials[0].graphs: graphs belong to node materials, of type 5703 (not 1036224)"},
      {R"({"format": "zv-scene/1", "materials": [{"ref": "m", "graphs": {}, "channels": {}}]})",
       "materials[0].channels: channels and graphs exclude each other"},
      {R"({"format": "zv-scene/1", "materials": [{"ref": "m", "graphs": {}, "layers": []}]})",
       "materials[0].layers: layers and graphs exclude each other"},
      {R"({"format": "zv-scene/1", "materials": [{"ref": "m", "graphs": {"": {"root": null}}}]})",
       "materials[0].graphs.: expected a node space id"},
      {R"({"format": "zv-scene/1", "materials": [{"ref": "m", "graphs": {"rs": {}}}]})",
       graphAt + ": missing \"root\""},
      {R"({"format": "zv-scene/1", "materials": [{"ref": "m", "graphs": {"rs": {"root": null, "fetchFails": 1}}}]})",
       graphAt + ".fetchFails: expected true or false, not 1"},
      {R"({"format": "zv-scene/1", "document": {"nodeSpace": ""}})", "document.nodeSpace: expected a node space id"},
      {R"({"format": "zv-scene/1", "document": {"nodeSpace": 5}})", "document.nodeSpace: expected a string, not 5"},
      // Nodes.
      {withGraph("7"), graphAt + ".root: expected an object, not 7"},
      {withGraph(R"({"children": []})"), graphAt + ".root: missing \"id\""},
      {withGraph(R"({"id": "a/b"})"), graphAt + ".root.id: expected a node id without \"/\""},
      {withGraph(R"({"id": "root", "kids": []})"), graphAt + ".root: unknown key \"kids\""},
      {withGraph(R"({"id": "root", "children": [{"id": "x"}, {"id": "x"}]})"),
       graphAt + ".root.children[1].id: the node id \"x\" is used twice in this graph"},
      {nestedNodes(257), "nodes nest deeper than 256 levels"},
      // Ports and their values.
      {withGraph(R"({"id": "root", "inputs": {"p": {"valu": 1}}})"), graphAt + ".root.inputs.p: unknown key \"valu\""},
      {withGraph(R"({"id": "root", "inputs": []})"), graphAt + ".root.inputs: expected an object, not an array of 0"},
      {withValue(R"("red")"),
       ".root.inputs.p.value: expected a number, [x, y, z], [u, v] or {\"url\": file}, not a string"},
      {withValue("[1, 2, 3, 4]"), ".inputs.p.value: expected a number, [x, y, z], [u, v] or {\"url\": file}"},
      {withValue("null"), ".inputs.p.value: expected a number, [x, y, z], [u, v] or {\"url\": file}, not null"},
      {withValue(R"([1, "2"])"), ".inputs.p.value[1]: expected a number, not a string"},
      {withValue(R"({"path": "a.png"})"), ".inputs.p.value: unknown key \"path\""},
      {withValue(R"({"url": 3})"), ".inputs.p.value.url: expected a string, not 3"},
      {withGraph(R"({"id": "root", "inputs": {"p": {"readError": "yes"}}})"),
       ".inputs.p.readError: expected true or false"},
      {nestedPorts(257), "ports nest deeper than 256 levels"},
      // Wires.
      {withWire(R"({"from": "a/out"})"), graphAt + ".wires[0]: missing \"to\""},
      {withWire(R"({"from": "a.out", "to": "b/in"})"),
       graphAt + ".wires[0].from: expected \"<node id>/<port id>\", not \"a.out\""},
      {withWire(R"({"from": "c/out", "to": "b/in"})"), ".wires[0].from: no node of this graph has the id \"c\""},
      {withWire(R"({"from": "a/out", "to": "b/color"})"), ".wires[0].to: the node \"b\" has no input port \"color\""},
      {withWire(R"({"from": "a/in", "to": "b/in"})"), ".wires[0].from: the node \"a\" has no output port \"in\""},
      {withGraph("null", R"([{"from": "a/out", "to": "b/in"}])"),
       ".wires[0].from: no node of this graph has the id \"a\""},
  };
  for (const Case& c : cases) {
    const std::string message = messageOf(write(c.content));
    EXPECT_EQ(message.rfind("scene.json: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.fragment), std::string::npos) << "message: " << message << "\nwanted: " << c.fragment;
  }
  EXPECT_NO_THROW(load(nestedNodes(256)));
  EXPECT_NO_THROW(load(nestedPorts(256)));
}

}  // namespace
}  // namespace cinema
