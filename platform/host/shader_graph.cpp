/*
 * Builds the node trees and branch lists, both through appendTo, which keeps the owning vector and
 * the next links in step.
 */
#include "shader_graph.h"

namespace cinema {

ShaderGraphNode::ShaderGraphNode(int32_t type, const String& className) : HostNode(type) {
  if (className.GetCStringLen() > 0) setParameter(shaderGraphClass, GeData(className));
}

ShaderGraphNode* ShaderGraphNode::appendTo(std::vector<std::unique_ptr<ShaderGraphNode>>& siblings,
                                           std::unique_ptr<ShaderGraphNode> node) {
  ShaderGraphNode* added = node.get();
  // Linked before push_back, while back() is still the previous last node. Growth of the vector
  // moves only the owning pointers, so the raw links between nodes stay valid.
  if (!siblings.empty()) siblings.back()->next_ = added;
  siblings.push_back(std::move(node));
  return added;
}

ShaderGraphNode* ShaderGraphNode::appendChild(std::unique_ptr<ShaderGraphNode> child) {
  child->parent_ = this;
  return appendTo(children_, std::move(child));
}

const ShaderGraphNode::InputPort* ShaderGraphNode::input(int32_t index) const {
  if (index < 0 || index >= inputCount()) return nullptr;
  return &inputs_[static_cast<size_t>(index)];
}

ShaderGraphNode* ShaderGraphList::append(std::unique_ptr<ShaderGraphNode> element) {
  return ShaderGraphNode::appendTo(elements_, std::move(element));
}

}  // namespace cinema
