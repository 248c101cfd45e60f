// The branches of a JSON scene's material, with the classic shader graph a Redshift material
// keeps in its branch "Node" (shader_graph.h):
//
//   "branches": [{"name": "Node", "nodes": [{"ref": "graph", "children": [
//                   {"ref": "mat", "class": "Material", "inputs": [{"id": 10000, "from": "tex"}]},
//                   {"ref": "tex", "class": "TextureSampler", "file": "tex/wood.png"}]}]},
//                {"name": "Other", "head": false}]
//
// Nodes are made in file order; their input ports are added once every node of the material is
// known, so an input may name a node read later, in any branch of the material.
#include <map>
#include <vector>

#include "host_utf8.h"
#include "scene_file_json_graphs.h"
#include "shader_graph.h"

namespace cinema::scene_json {

namespace {

// The TextureSampler's file parameter (Filename).
constexpr int32_t samplerNodeFile = 1000;
constexpr std::string_view samplerClass = "TextureSampler";

class BranchReader {
 public:
  BranchReader(HostMaterial& material, const GraphContext& context) : material_(material), context_(context) {}

  void readBranch(const Value& branch);
  // Adds every input port read, in file order, each connected to the node its ref names.
  void connect() const;

 private:
  // An input port read but not yet added; `where` is the path of its "from", for a fault.
  struct Input {
    ShaderGraphNode* node;
    int32_t mainId;
    std::string from;  // empty: no connection
    std::string where;
  };

  std::unique_ptr<ShaderGraphNode> readNode(const Value& description, int depth);
  void readFile(ShaderGraphNode& node, const Value& file) const;
  void readInputs(ShaderGraphNode& node, const Value& inputs);

  HostMaterial& material_;
  const GraphContext& context_;
  std::map<std::string, ShaderGraphNode*, std::less<>> refs_;
  std::vector<Input> inputs_;
};

void BranchReader::readBranch(const Value& branch) {
  branch.expectKeys({"name", "nodes", "head"});
  const std::string name = branch.require("name").text();
  const std::optional<Value> nodes = branch.get("nodes");
  const std::optional<Value> head = branch.get("head");
  const bool withHead = !head || head->boolean();
  if (nodes && !withHead) nodes->fail("a branch without a head holds no nodes");
  ShaderGraphList* list = material_.addBranch(stringOf(name), withHead);
  if (nodes) nodes->forEach([&](const Value& node) { list->append(readNode(node, 1)); });
}

std::unique_ptr<ShaderGraphNode> BranchReader::readNode(const Value& description, int depth) {
  if (depth > maxNesting) description.fail("nodes nest deeper than " + std::to_string(maxNesting) + " levels");
  description.expectKeys({"ref", "type", "class", "params", "file", "inputs", "children"});
  const std::optional<Value> type = description.get("type");
  const std::optional<Value> className = description.get("class");
  auto node = std::make_unique<ShaderGraphNode>(type ? type->int32() : shaderGraphNodeType,
                                                stringOf(className ? className->text() : std::string()));
  if (auto ref = description.get("ref")) {
    const std::string text = ref->text();
    if (text.empty()) ref->fail("empty ref");
    if (!refs_.emplace(text, node.get()).second) ref->fail("the node ref \"" + text + "\" is used twice");
  }
  if (auto params = description.get("params")) {
    if (auto param = params->get(std::to_string(shaderGraphClass)); param && className) {
      param->fail("give \"class\" or param 1001, not both");
    }
    context_.readParams(*node, *params);
  }
  if (auto file = description.get("file")) readFile(*node, *file);
  if (auto inputs = description.get("inputs")) readInputs(*node, *inputs);
  if (auto children = description.get("children")) {
    children->forEach([&](const Value& child) { node->appendChild(readNode(child, depth + 1)); });
  }
  return node;
}

void BranchReader::readFile(ShaderGraphNode& node, const Value& file) const {
  if (utf8Of(node.parameter(shaderGraphClass).GetString()) != samplerClass) {
    file.fail("only TextureSampler nodes hold a file");
  }
  GeData given;
  if (node.parameter(samplerNodeFile, given)) file.fail("give \"file\" or param 1000, not both");
  node.setParameter(samplerNodeFile, GeData(Filename(stringOf(fileInFolder(context_.folder, file.text())))));
}

// [{"id": main id, "from": node ref (absent or null: no connection)}]
void BranchReader::readInputs(ShaderGraphNode& node, const Value& inputs) {
  inputs.forEach([&](const Value& input) {
    input.expectKeys({"id", "from"});
    Input read{.node = &node, .mainId = input.require("id").int32(), .from = {}, .where = {}};
    if (auto from = input.get("from"); from && !from->isNull()) {
      read.from = from->text();
      if (read.from.empty()) from->fail("empty ref");
      read.where = from->path();
    }
    inputs_.push_back(std::move(read));
  });
}

void BranchReader::connect() const {
  for (const Input& input : inputs_) {
    ShaderGraphNode* source = nullptr;
    if (!input.from.empty()) {
      const auto found = refs_.find(input.from);
      if (found == refs_.end()) {
        throw SceneFileError(context_.file + ": " + input.where + ": no node of this material has the ref \"" +
                             input.from + "\"");
      }
      source = found->second;
    }
    input.node->addInput(input.mainId, source);
  }
}

}  // namespace

void readBranches(HostMaterial& material, const Value& branches, const GraphContext& context) {
  BranchReader reader(material, context);
  branches.forEach([&](const Value& branch) { reader.readBranch(branch); });
  reader.connect();
}

}  // namespace cinema::scene_json
