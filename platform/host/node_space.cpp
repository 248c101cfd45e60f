/*
 * Builds the node graphs of a material and answers queries on them, as a tree of ownership: a
 * material holds graphs, a graph its root node, a node its children and two port lists, a port its
 * child ports. Validity is asked the other way, port to node to graph, so one flag on the graph
 * switches off values and connections throughout. Wires lie outside the tree, as plain pointers to
 * the source kept at the target port. The active node space and the interned ids are process-wide
 * and share one mutex.
 */
#include "node_space.h"

#include <mutex>
#include <set>

#include "host_version.h"

namespace cinema::nodes {

namespace {

struct HostState {
  std::mutex mutex;
  std::string activeSpace = standardNodeSpace;
  // Node-based so the strings' addresses stay put: an Id is the address of its text.
  std::set<std::string, std::less<>> interned;
};

HostState& hostState() {
  static HostState state;
  return state;
}

}  // namespace

std::string activeNodeSpace() {
  HostState& state = hostState();
  std::lock_guard lock(state.mutex);
  return state.activeSpace;
}

void setActiveNodeSpace(std::string space) {
  HostState& state = hostState();
  std::lock_guard lock(state.mutex);
  state.activeSpace = std::move(space);
}

Id Id::intern(std::string_view text) {
  HostState& state = hostState();
  std::lock_guard lock(state.mutex);
  // The set's std::less<> lets it search by string_view, so a std::string is built only for a text
  // not seen before.
  auto found = state.interned.find(text);
  if (found == state.interned.end()) found = state.interned.emplace(text).first;
  return Id(&*found);
}

const char* valueAttribute() {
  static_assert(hostHasNodeMaterials, "node materials are not part of the R23 build");
  return hostVersion >= 2025 ? effectiveValueAttribute : constantAttribute;
}

bool Port::valid() const { return node_.valid(); }

Port* Port::child(Id id) const {
  for (const auto& port : children_) {
    if (port->id_ == id) return port.get();
  }
  return nullptr;
}

Port& Port::addChild(std::string_view id) {
  children_.push_back(std::unique_ptr<Port>(new Port(node_, this, Id::intern(id))));
  return *children_.back();
}

ValueRead Port::read(std::string_view attribute) const {
  // The error flag wins over the checks below: it alone gives ok = false, while an invalid port or
  // another attribute gives ok = true with an empty value.
  if (readError_) return {.ok = false, .value = {}};
  if (!valid() || attribute != valueAttribute()) return {};
  return {.ok = true, .value = value_};
}

std::vector<Port*> Port::connections(int32_t direction, uint64_t wireMask, int32_t mode) const {
  std::vector<Port*> sources;
  if (direction != 0 || mode != 1 || !valid()) return sources;
  for (const Wire& wire : incoming_) {
    // One shared bit is enough: flags 0x100 pass allWiresMask but not allWiresMask2025, whose
    // second-lowest byte is 0.
    if ((wire.flags & wireMask) != 0) sources.push_back(wire.source);
  }
  return sources;
}

Node::Node(Graph& graph, std::string id) : graph_(graph), id_(std::move(id)) {
  // The order matters: inputs() and outputs() pick these lists by index 0 and 1.
  ports_.push_back(std::unique_ptr<Port>(new Port(*this, nullptr, Id::intern("<"))));
  ports_.push_back(std::unique_ptr<Port>(new Port(*this, nullptr, Id::intern(">"))));
}

bool Node::valid() const { return graph_.valid(); }

Node& Node::addChild(std::string id) {
  children_.push_back(std::unique_ptr<Node>(new Node(graph_, std::move(id))));
  return *children_.back();
}

Graph::Graph(std::string rootId, bool withRoot) {
  if (withRoot) root_.reset(new Node(*this, std::move(rootId)));
}

void Graph::connect(Port& source, Port& target, uint64_t flags) {
  target.incoming_.push_back({&source, flags});
}

Graph& NodeMaterial::addGraph(const std::string& space, std::unique_ptr<Graph> graph) {
  auto& slot = graphs_[space];
  // Replacing a graph destroys the former one, so pointers to its nodes and ports must not outlive
  // this call.
  slot = std::move(graph);
  return *slot;
}

Graph* NodeMaterial::graph(std::string_view space) const {
  if (const auto fails = fetchFails_.find(space); fails != fetchFails_.end() && fails->second) return nullptr;
  const auto found = graphs_.find(space);
  return found == graphs_.end() ? nullptr : found->second.get();
}

void NodeMaterial::setGraphFetchFails(const std::string& space, bool failing) { fetchFails_[space] = failing; }

bool hasGraph(const HostMaterial& material, std::string_view space) { return graphOf(material, space) != nullptr; }

Graph* graphOf(const HostMaterial& material, std::string_view space) {
  if (!material.isNodeMaterial()) return nullptr;
  return static_cast<const NodeMaterial&>(material).graph(space);
}

}  // namespace cinema::nodes
