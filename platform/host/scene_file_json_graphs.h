// What the JSON scene reader (scene_file_json.cpp) shares with its two graph readers: a
// material's classic shader graph, kept in its branches (scene_file_json_branches.cpp, every
// build), and a node material's graphs (scene_file_json_graphs.cpp, only in builds with node
// materials: R23 leaves it out, so the reader calls it only under hostHasNodeMaterials). The
// formats are described in this folder's README; faults throw SceneFileError as the reader does.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "host_material.h"
#include "node_space.h"
#include "scene_json_value.h"

namespace cinema::scene_json {

// How deep any nested structure of a scene file may go (objects, shaders, graph nodes, ports),
// so no file can exhaust the stack.
inline constexpr int maxNesting = 256;

// A file name as the scene gives it, as the host is to keep it: a relative name lies in `folder`
// (the scene file's); an absolute name and "" are kept.
inline std::string fileInFolder(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path given(name);
  return name.empty() || given.is_absolute() ? name : (folder / given).lexically_normal().string();
}

// What the graph readers take from the scene reader.
struct GraphContext {
  const std::string& file;              // the scene file's name, for faults found after reading
  const std::filesystem::path& folder;  // where relative file names lie
  // Reads "params" of a node as for objects; links are resolved with the scene's other refs.
  std::function<void(HostNode& node, const Value& params)> readParams;
};

// "branches": [{"name": text, "nodes": [node...]} or {"name": text, "head": false}], appended to
// `material` in order. Node refs are the material's own; input ports are connected once every
// node of the material is read.
void readBranches(HostMaterial& material, const Value& branches, const GraphContext& context);

// "graphs": {"<node space id>": graph}, each made in `material`. Only in builds with node
// materials.
void readGraphs(nodes::NodeMaterial& material, const Value& graphs, const GraphContext& context);

}  // namespace cinema::scene_json
