#include "scene_file.h"

#include <array>
#include <fstream>
#include <string_view>
#include <system_error>

#include "editor_view.h"
#include "host_utf8.h"
#include "os/ascii_case.h"

namespace cinema {

namespace {

constexpr std::array<std::string_view, 5> assimpSuffixes = {".obj", ".gltf", ".glb", ".fbx", ".dae"};

bool hasSuffix(const std::filesystem::path& path, std::string_view suffix) {
  return zv::os::equalIgnoringAsciiCase(path.extension().string(), suffix);
}

bool isAssimpScene(const std::filesystem::path& path) {
  for (const std::string_view suffix : assimpSuffixes) {
    if (hasSuffix(path, suffix)) return true;
  }
  return false;
}

// Fails unless `path` is a regular file this process can open, so every loader starts from a file
// that is there.
void requireReadable(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) throw SceneFileError(path.string() + ": no such file");
  if (!std::filesystem::is_regular_file(status)) throw SceneFileError(path.string() + ": not a file");
  if (!std::ifstream(path, std::ios::binary)) throw SceneFileError(path.string() + ": cannot be read");
}

}  // namespace

std::unique_ptr<BaseDocument> loadSceneFile(const std::filesystem::path& path) {
  const bool json = hasSuffix(path, ".json");
  if (!json && !isAssimpScene(path)) {
    throw SceneFileError(path.string() +
                         ": not a scene file (accepted suffixes: .json, .obj, .gltf, .glb, .fbx, .dae)");
  }
  requireReadable(path);
  std::unique_ptr<BaseDocument> document = json ? loadJsonScene(path) : importAssimpScene(path);
  // A JSON scene names its document itself (document.name may differ from the file's name).
  if (!json) {
    std::error_code error;
    document->SetDocumentPath(Filename(stringOf(std::filesystem::absolute(path, error).parent_path().string())));
    document->SetDocumentName(Filename(stringOf(path.filename().string())));
  }
  // The host opens every document in a view.
  ensureEditorView(*document);
  return document;
}

}  // namespace cinema
