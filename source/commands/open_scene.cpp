#include "commands/open_scene.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "commands/main_thread_call.h"
#include "document_list.h"
#include "host_filename.h"
#include "os/console.h"

namespace Zv {

namespace {

// The scene formats the host loads as a document.
constexpr std::array<std::string_view, 14> sceneSuffixes = {
    "c4d", "fbx", "obj", "abc", "dae", "3ds", "stl", "ply", "gltf", "glb", "usd", "usda", "usdc", "usdz",
};

bool hasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool hasSceneSuffix(const cinema::Filename& name) {
  return std::any_of(sceneSuffixes.begin(), sceneSuffixes.end(),
                     [&](std::string_view suffix) { return name.CheckSuffix(cinema::String(std::string(suffix))); });
}

}  // namespace

std::optional<std::string> sceneFileRefusal(const std::string& utf8Path) {
  // The path is named in the reason only once it is known to hold no control characters.
  if (utf8Path.empty()) return "no path given";
  if (hasControlCharacter(utf8Path)) return "the path holds control characters";
  const std::filesystem::path path(utf8Path);
  if (!path.is_absolute()) return "not an absolute path: " + utf8Path;
  if (!hasSceneSuffix(cinema::Filename(cinema::String(utf8Path)))) return "not a scene file: " + utf8Path;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return "no such file: " + utf8Path;
  return std::nullopt;
}

void openSceneFile(const std::string& utf8Path) { cinema::LoadFile(cinema::Filename(cinema::String(utf8Path))); }

void onOpenScene(const std::string& utf8Path, std::stop_token stop) {
  if (const auto refusal = sceneFileRefusal(utf8Path)) {
    zv::os::consoleOut("OpenScene refused, " + *refusal);
    return;
  }
  runOnMainThread([&] { openSceneFile(utf8Path); }, true, stop);
}

}  // namespace Zv
