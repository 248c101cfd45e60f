// Opening a scene file as a document, as the host opens a file the user picks.
//
// ".json" files are the stand-in's own scene format (scene_file_json, described in this
// folder's README); OBJ, glTF/GLB, FBX and Collada files are imported through assimp
// (scene_file_assimp). Every loader validates what it reads, so nothing malformed reaches the
// plug-in: a bad file throws SceneFileError, whose message names the file and the place in it.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "base_document.h"

namespace cinema {

class SceneFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The document of the scene file `path`, by its suffix; its location parameters name the file.
std::unique_ptr<BaseDocument> loadSceneFile(const std::filesystem::path& path);

std::unique_ptr<BaseDocument> loadJsonScene(const std::filesystem::path& path);
std::unique_ptr<BaseDocument> importAssimpScene(const std::filesystem::path& path);

}  // namespace cinema
