/*
 * Turns a load request into a check on the calling thread followed by a load on the main thread,
 * so a refused path never occupies the main thread.
 */
#include "commands/open_scene.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "commands/command_datagram.h"
#include "commands/main_thread_call.h"
#include "document_list.h"
#include "host_filename.h"
#include "os/console.h"

namespace Zv {
namespace {

// Why `utf8Path` is not handed to the host; nothing when it is.
std::optional<std::string> sceneFileRefusal(const std::string& utf8Path) {
  if (utf8Path.empty()) return "no path given";
  const std::filesystem::path path(utf8Path);
  // Passing an error code selects the overloads that report failure without throwing; a failed
  // query yields false, so a path that cannot be examined is refused too.
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return "no such file: " + printableText(utf8Path);
  // A missing file would fail this test as well, so existence is tested first to give it its own
  // message.
  if (!std::filesystem::is_regular_file(path, error)) return "not a regular file: " + printableText(utf8Path);
  return std::nullopt;
}

}  // namespace

void openSceneFile(const std::string& utf8Path) { cinema::LoadFile(cinema::Filename(cinema::String(utf8Path))); }

void onOpenScene(const std::string& utf8Path, std::stop_token stop) {
  if (const auto refusal = sceneFileRefusal(utf8Path)) {
    zv::os::consoleOut("OpenScene refused, " + *refusal);
    return;
  }
  runOnMainThread([&] { openSceneFile(utf8Path); }, true, stop);
}

}  // namespace Zv
