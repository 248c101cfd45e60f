// The classic shader graph a Redshift material (1036224) keeps in a branch of the material: the
// branch "Node" holds a list whose first element is the graph; its tree of child nodes are the
// shader nodes (type 1001101), each with a class name (text parameter 1001: "Material",
// "StandardMaterial", "TextureSampler", "BumpMap", ...), numbered parameters and input ports.
// An input port has a main id (the number of the parameter it feeds) and at most one incoming
// connection, from another node of the graph.
//
// A "TextureSampler" node keeps its file as a Filename in parameter 1000, its tiling in vector
// 10011 (u, v), its offset in vector 10012 (u, v) and its angle in float 10013.
//
// Nodes own their children; a connection is a plain pointer to a node of the same list, valid as
// long as the material lives.
//
// Thread rules: as for the material that holds the graph (base_document.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host_node.h"

namespace cinema {

inline constexpr int32_t materialRedshift = 1036224;
inline constexpr int32_t shaderGraphNodeType = 1001101;
inline constexpr int32_t shaderGraphClass = 1001;  // String: the node's class name

class ShaderGraphNode : public HostNode {
 public:
  // A node of `type`; a non-empty `className` is set as parameter 1001.
  explicit ShaderGraphNode(int32_t type = shaderGraphNodeType, const String& className = String());

  // The tree, in host order: first child, next sibling, parent; null where there is none.
  ShaderGraphNode* down() const { return children_.empty() ? nullptr : children_.front().get(); }
  ShaderGraphNode* next() const { return next_; }
  ShaderGraphNode* up() const { return parent_; }
  // Appends `child` as the last child and hands it back.
  ShaderGraphNode* appendChild(std::unique_ptr<ShaderGraphNode> child);

  struct InputPort {
    int32_t mainId = 0;
    ShaderGraphNode* source = nullptr;  // where the incoming connection comes from; null: none
  };
  // Input ports in index order; input(index) is null outside 0 .. inputCount() - 1.
  int32_t inputCount() const { return static_cast<int32_t>(inputs_.size()); }
  const InputPort* input(int32_t index) const;
  void addInput(int32_t mainId, ShaderGraphNode* source = nullptr) { inputs_.push_back({mainId, source}); }

 private:
  friend class ShaderGraphList;
  // Appends `node` to `siblings`, the previous last one's next sibling.
  static ShaderGraphNode* appendTo(std::vector<std::unique_ptr<ShaderGraphNode>>& siblings,
                                   std::unique_ptr<ShaderGraphNode> node);

  std::vector<std::unique_ptr<ShaderGraphNode>> children_;
  std::vector<InputPort> inputs_;
  ShaderGraphNode* parent_ = nullptr;
  ShaderGraphNode* next_ = nullptr;
};

// The list a branch heads: its elements in order (siblings of each other).
class ShaderGraphList {
 public:
  ShaderGraphNode* first() const { return elements_.empty() ? nullptr : elements_.front().get(); }
  // Appends `element` as the last element and hands it back.
  ShaderGraphNode* append(std::unique_ptr<ShaderGraphNode> element);

 private:
  std::vector<std::unique_ptr<ShaderGraphNode>> elements_;
};

// One branch of a material as the host lists it: a name and its list head (may be null).
struct BranchInfo {
  String name;
  const ShaderGraphList* head = nullptr;
};

}  // namespace cinema
