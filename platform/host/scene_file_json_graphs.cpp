// The graphs of a JSON scene's node material (node_space.h), one per node space:
//
//   "graphs": {"com.redshift3d.redshift4c4d.class.nodespace": {
//     "root": {"id": "root", "children": [
//       {"id": "texturesampler@1", "inputs": {"tex0": {"ports": {"path": {"value": {"url": "wood.png"}}}}},
//        "outputs": {"outcolor": {}}},
//       {"id": "standardmaterial@1", "inputs": {"base_color": {"value": [1, 1, 1]}}}]},
//     "wires": [{"from": "texturesampler@1/outcolor", "to": "standardmaterial@1/base_color"}],
//     "fetchFails": false}}
//
// Nodes and ports are made in file order; wires are read after the graph's nodes, so a wire may
// name any node of its graph. Only in builds with node materials (R23 leaves this file out).
#include "scene_file_json_graphs.h"

#include <map>
#include <string_view>

namespace cinema::scene_json {

namespace {

// The id of the node `description`: not empty, and without "/", which ends it in a wire's end.
std::string nodeId(const Value& description) {
  const Value id = description.require("id");
  const std::string text = id.text();
  if (text.empty() || text.find('/') != std::string::npos) id.fail("expected a node id without \"/\"");
  return text;
}

// Reads one graph's nodes, ports and wires; node ids are unique within the graph.
class GraphReader {
 public:
  GraphReader(nodes::Graph& graph, const std::filesystem::path& folder) : graph_(graph), folder_(folder) {}

  void readNode(nodes::Node& node, const Value& description, int depth);
  void readWires(const Value& wires) const;

 private:
  void readPorts(nodes::Port& list, const Value& ports, int depth) const;
  nodes::Value portValue(const Value& value) const;
  // The port a wire's "from" (an output port) or "to" (an input port) names.
  nodes::Port& wireEnd(const Value& end, bool output) const;

  nodes::Graph& graph_;
  const std::filesystem::path& folder_;
  std::map<std::string, nodes::Node*, std::less<>> nodes_;
};

void GraphReader::readNode(nodes::Node& node, const Value& description, int depth) {
  if (depth > maxNesting) description.fail("nodes nest deeper than " + std::to_string(maxNesting) + " levels");
  description.expectKeys({"id", "inputs", "outputs", "children"});
  if (!nodes_.emplace(node.id(), &node).second) {
    description.require("id").fail("the node id \"" + node.id() + "\" is used twice in this graph");
  }
  if (auto inputs = description.get("inputs")) readPorts(node.inputs(), *inputs, 1);
  if (auto outputs = description.get("outputs")) readPorts(node.outputs(), *outputs, 1);
  if (auto children = description.get("children")) {
    children->forEach([&](const Value& child) { readNode(node.addChild(nodeId(child)), child, depth + 1); });
  }
}

// {"<port id>": {"value": ..., "readError": bool, "ports": {...}}}, each added to `list`.
void GraphReader::readPorts(nodes::Port& list, const Value& ports, int depth) const {
  if (depth > maxNesting) ports.fail("ports nest deeper than " + std::to_string(maxNesting) + " levels");
  ports.forEachMember([&](const std::string& id, const Value& port) {
    if (id.empty()) port.fail("empty port id");
    port.expectKeys({"value", "readError", "ports"});
    nodes::Port& made = list.addChild(id);
    if (auto value = port.get("value")) made.setValue(portValue(*value));
    if (auto failing = port.get("readError")) made.setReadError(failing->boolean());
    if (auto nested = port.get("ports")) readPorts(made, *nested, depth + 1);
  });
}

// A number, a colour [x, y, z], a vector [u, v] or a file location {"url": name}.
nodes::Value GraphReader::portValue(const Value& value) const {
  const Json& json = value.json();
  if (json.is_number()) return value.number();
  if (json.is_array() && json.size() == 3) return value.vector();
  if (json.is_array() && json.size() == 2) {
    const std::array<double, 2> uv = value.pair();
    return nodes::Vector2{uv[0], uv[1]};
  }
  if (json.is_object()) {
    value.expectKeys({"url"});
    return nodes::Url{fileInFolder(folder_, value.require("url").text())};
  }
  value.expected("a number, [x, y, z], [u, v] or {\"url\": file}");
}

// [{"from": "<node id>/<output port id>", "to": "<node id>/<input port id>"}]
void GraphReader::readWires(const Value& wires) const {
  wires.forEach([&](const Value& wire) {
    wire.expectKeys({"from", "to"});
    nodes::Port& source = wireEnd(wire.require("from"), true);
    graph_.connect(source, wireEnd(wire.require("to"), false));
  });
}

nodes::Port& GraphReader::wireEnd(const Value& end, bool output) const {
  const std::string text = end.text();
  const size_t slash = text.find('/');
  if (slash == std::string::npos) end.fail("expected \"<node id>/<port id>\", not \"" + text + "\"");
  const std::string_view id = std::string_view(text).substr(0, slash);
  const std::string_view portId = std::string_view(text).substr(slash + 1);
  const auto node = nodes_.find(id);
  if (node == nodes_.end()) end.fail("no node of this graph has the id \"" + std::string(id) + "\"");
  nodes::Port* port = (output ? node->second->outputs() : node->second->inputs()).child(portId);
  if (!port) {
    end.fail("the node \"" + std::string(id) + "\" has no " + (output ? "output" : "input") + " port \"" +
             std::string(portId) + "\"");
  }
  return *port;
}

// {"root": node or null, "wires": [...], "fetchFails": bool}
void readGraph(nodes::NodeMaterial& material, const std::string& space, const Value& description,
               const GraphContext& context) {
  description.expectKeys({"root", "wires", "fetchFails"});
  const Value root = description.require("root");
  nodes::Graph& graph = material.addGraph(
      space, root.isNull() ? std::make_unique<nodes::Graph>("", false) : std::make_unique<nodes::Graph>(nodeId(root)));
  GraphReader reader(graph, context.folder);
  if (graph.root()) reader.readNode(*graph.root(), root, 1);
  if (auto wires = description.get("wires")) reader.readWires(*wires);
  if (auto fails = description.get("fetchFails")) material.setGraphFetchFails(space, fails->boolean());
}

}  // namespace

void readGraphs(nodes::NodeMaterial& material, const Value& graphs, const GraphContext& context) {
  graphs.forEachMember([&](const std::string& space, const Value& graph) {
    if (space.empty()) graph.fail("expected a node space id");
    readGraph(material, space, graph, context);
  });
}

}  // namespace cinema::scene_json
