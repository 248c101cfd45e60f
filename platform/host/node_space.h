// Node materials: a material of type 5703 that holds node graphs, one per node space (the
// Redshift node space among them). Only in builds with node materials (host_version.h).
//
// A graph has a root node; every node has an id text ("standardmaterial@a1b2", "texturesampler@c3"),
// child nodes in host order, and a port tree: the input port list "<" and the output port list
// ">", each holding ports that may hold ports in turn. Port ids are interned identifiers.
//
// Wires run from an output port of one node to an input port of another and carry flags; the
// host's connection query returns the wires arriving at a port whose flags meet a mask.
//
// A port's value is read through a named attribute. This host answers the attribute of its
// version (valueAttribute()): "constant" for S24 and 2023, "effectivevalue" for 2025 and 2026; any
// other attribute, and a port that holds no value, read as no value (std::monostate). A test can
// make a port's reads fail. Once a graph is removed (the material let go of it), its nodes and
// ports are invalid: values read as none and ports have no connections.
//
// Thread rules: as for the material that holds the graph (base_document.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host_material.h"
#include "host_vector.h"

namespace cinema::nodes {

inline constexpr char standardNodeSpace[] = "net.maxon.nodespace.standard";
inline constexpr char redshiftNodeSpace[] = "com.redshift3d.redshift4c4d.class.nodespace";

// The host's active node space, process-wide: standardNodeSpace until set. Set on the main
// thread (a scene file can name one), read by the conversion.
std::string activeNodeSpace();
void setActiveNodeSpace(std::string space);

// An interned identifier: equal texts give equal ids, compared by identity. The default id is
// invalid and equals no interned one. Interned texts live until the process ends.
class Id {
 public:
  Id() = default;
  static Id intern(std::string_view text);
  bool valid() const { return text_ != nullptr; }
  std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  friend bool operator==(Id a, Id b) { return a.text_ == b.text_; }

 private:
  explicit Id(const std::string* text) : text_(text) {}
  const std::string* text_ = nullptr;
};

inline constexpr char constantAttribute[] = "constant";
inline constexpr char effectiveValueAttribute[] = "effectivevalue";
// The attribute this host answers port values through.
const char* valueAttribute();

// Wire flags of an ordinary value wire, and the masks of the connection query that take every
// wire kind: the first for S24 and 2023, the second for 2025 and 2026.
inline constexpr uint64_t valueWire = 0x01;
inline constexpr uint64_t allWiresMask = 0x3f3f3f3f3f3f3f3f;
inline constexpr uint64_t allWiresMask2025 = 0x3f3f3f3f3f3f003f;

// A file location, as a texture sampler's "path" port holds it.
struct Url {
  std::string path;
  friend bool operator==(const Url&, const Url&) = default;
};
using Vector2 = std::array<double, 2>;
using Value = std::variant<std::monostate, Vec3, double, Vector2, Url>;

// The result of a value read: `ok` false when the read failed.
struct ValueRead {
  bool ok = true;
  Value value;
};

class Graph;
class Node;

class Port {
 public:
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  Id id() const { return id_; }
  // The port list holding this port; null for a port list ("<", ">").
  Port* parent() const { return parent_; }
  Node& node() const { return node_; }
  bool valid() const;

  const std::vector<std::unique_ptr<Port>>& children() const { return children_; }
  // The child port with this id; null when there is none.
  Port* child(Id id) const;
  Port* child(std::string_view id) const { return child(Id::intern(id)); }
  // Appends a child port and hands it back.
  Port& addChild(std::string_view id);

  // The value the host keeps for the port, read through `attribute`.
  ValueRead read(std::string_view attribute) const;
  void setValue(Value value) { value_ = std::move(value); }
  // Every later read fails while set.
  void setReadError(bool failing) { readError_ = failing; }

  // The host's connection query: with direction 0 and mode 1, the source ports of the wires
  // arriving at this port whose flags meet `wireMask`, in the order they were connected. Other
  // directions and modes give nothing; so does an invalid port.
  std::vector<Port*> connections(int32_t direction, uint64_t wireMask, int32_t mode) const;

 private:
  friend class Node;
  friend class Graph;
  Port(Node& node, Port* parent, Id id) : node_(node), parent_(parent), id_(id) {}

  struct Wire {
    Port* source;
    uint64_t flags;
  };
  Node& node_;
  Port* parent_;
  Id id_;
  std::vector<std::unique_ptr<Port>> children_;
  Value value_;
  bool readError_ = false;
  std::vector<Wire> incoming_;
};

class Node {
 public:
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const std::string& id() const { return id_; }
  Graph& graph() const { return graph_; }
  bool valid() const;

  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  Node& addChild(std::string id);

  // The port tree's top: the input list "<" and the output list ">", in that order.
  const std::vector<std::unique_ptr<Port>>& ports() const { return ports_; }
  Port& inputs() const { return *ports_[0]; }
  Port& outputs() const { return *ports_[1]; }

 private:
  friend class Graph;
  Node(Graph& graph, std::string id);

  Graph& graph_;
  std::string id_;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Port>> ports_;
};

class Graph {
 public:
  // A graph with a root node of id `rootId`, or without a root when `withRoot` is false.
  explicit Graph(std::string rootId = "root", bool withRoot = true);
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // The root node; null when the graph has none.
  Node* root() const { return root_.get(); }
  bool valid() const { return valid_; }
  // The material let go of the graph: every node and port becomes invalid.
  void remove() { valid_ = false; }

  // A wire from `source` (an output port) to `target` (an input port) of this graph.
  void connect(Port& source, Port& target, uint64_t flags = valueWire);

 private:
  std::unique_ptr<Node> root_;
  bool valid_ = true;
};

// A node material: a standard material (5703) holding graphs by node space.
class NodeMaterial : public HostMaterial {
 public:
  explicit NodeMaterial(String name, uint64_t guid = 0) : HostMaterial(std::move(name), materialStandard, guid) {}

  bool isNodeMaterial() const override { return true; }
  // Makes (or replaces) the graph of `space` and hands it back.
  Graph& addGraph(const std::string& space, std::unique_ptr<Graph> graph = std::make_unique<Graph>());
  // The graph of `space`; null when the material has none there, or fetching it is set to fail.
  Graph* graph(std::string_view space) const;
  // Fetching the graph of `space` fails while set.
  void setGraphFetchFails(const std::string& space, bool failing);

 private:
  std::map<std::string, std::unique_ptr<Graph>, std::less<>> graphs_;
  std::map<std::string, bool, std::less<>> fetchFails_;
};

// The host's node-material queries on any material: whether it has a graph in `space`, and that
// graph (null when it is not a node material, has none, or fetching fails).
bool hasGraph(const HostMaterial& material, std::string_view space);
Graph* graphOf(const HostMaterial& material, std::string_view space);

}  // namespace cinema::nodes
