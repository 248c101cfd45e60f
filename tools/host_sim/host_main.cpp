// zv-host: the host stand-in as a program. It loads the plug-in module as the host does, opens a
// scene file as the active document, and then does what a user does in the host: runs a live
// sync from the plug-in's dialog, exports the document with the plug-in's scene saver, or keeps
// the dialog open while the renderer's commands drive it. Usage below and in README.md.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host_run.h"
#include "os/console.h"
#include "os/known_folders.h"

namespace {

namespace fs = std::filesystem;
using zv::host::Arguments;
using zv::host::Mode;

constexpr const char* usage =
    "usage: zv-host [OPTIONS] sync SCENE\n"
    "       zv-host [OPTIONS] export SCENE OUT.zva\n"
    "       zv-host [OPTIONS] serve SCENE\n"
    "       zv-host --help\n"
    "\n"
    "Loads the plug-in module as the host does, opens SCENE (the host stand-in's JSON scene, or OBJ,\n"
    "glTF, GLB, FBX, DAE) as the active document, and then:\n"
    "  sync    opens the plug-in's dialog and starts a live sync with its start button, which attaches\n"
    "          the renderer named by the registry store (ZV_REGISTRY_FILE) and sends the model and the\n"
    "          view camera; sends the scene cameras, the lights and, when a selected camera is\n"
    "          animated, its animation; stops the sync. Prints each step's time and the dialog's status\n"
    "          line, what the plug-in showed or printed and, when ZV_RENDERER_RECORD names the\n"
    "          renderer stand-in's record, what the renderer received (with ZV_SYNC_MODE=1, the\n"
    "          module's second sync mode, what its scene server at ZV_SCENE_SERVER received).\n"
    "  export  writes the document to OUT.zva with the plug-in's scene saver \"ZvA(.zva)\".\n"
    "  serve   opens the plug-in's dialog and runs the host's main loop, in which the renderer's\n"
    "          commands (UDP on 127.0.0.1, port ZV_COMMAND_PORT or 12552) drive the dialog, until\n"
    "          SIGINT or SIGTERM.\n"
    "Then it ends the module as the host does.\n"
    "\n"
    "Options:\n"
    "  --module FILE          the plug-in module (default: the zvbridge.xdl64 of this build)\n"
    "  --document-folder DIR  an existing, writable folder where the document lies, as\n"
    "                         DIR/<scene name>.c4d: the renderer is attached to that path and the\n"
    "                         plug-in's cache folder is made there; the file itself is never written\n"
    "                         (default: a new temporary folder, removed at the end)\n"
    "\n"
    "Exit codes: 0 success; 1 the module, the scene file, the sync or the export failed (the plug-in's\n"
    "message is printed); 2 wrong usage.\n";

int usageError(const std::string& problem) {
  std::fprintf(stderr, "zv-host: %s\n%s", problem.c_str(), usage);
  return 2;
}

std::optional<Mode> modeNamed(const std::string& name) {
  if (name == "sync") return Mode::sync;
  if (name == "export") return Mode::exportPackage;
  if (name == "serve") return Mode::serve;
  return std::nullopt;
}

// The value of the option at `index`; empty when it is missing.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments, size_t& index) {
  if (index + 1 >= arguments.size()) return std::nullopt;
  return arguments[++index];
}

// The arguments, or the exit code when the program ends here (help, or wrong usage).
std::variant<Arguments, int> parseArguments(const std::vector<std::string>& arguments) {
  Arguments parsed;
  parsed.module = ZV_DEFAULT_MODULE;
  std::vector<std::string> positional;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      std::printf("%s", usage);
      return 0;
    }
    if (argument == "--module" || argument == "--document-folder") {
      const auto value = optionValue(arguments, i);
      if (!value) return usageError(argument + " needs a value");
      (argument == "--module" ? parsed.module : parsed.documentFolder) = *value;
      continue;
    }
    if (argument.starts_with("-")) return usageError("unknown option " + argument);
    positional.push_back(argument);
  }
  if (positional.empty()) return usageError("expected sync, export or serve");
  const auto mode = modeNamed(positional[0]);
  if (!mode) return usageError("unknown command " + positional[0]);
  parsed.mode = *mode;
  const size_t expected = parsed.mode == Mode::exportPackage ? 3 : 2;
  if (positional.size() != expected)
    return usageError(parsed.mode == Mode::exportPackage ? "expected export SCENE OUT.zva"
                                                         : "expected " + positional[0] + " SCENE");
  parsed.scene = positional[1];
  if (parsed.mode == Mode::exportPackage) parsed.package = fs::absolute(positional[2]);
  return parsed;
}

// Why `folder` cannot take files; empty when it can.
std::string folderProblem(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return "does not exist";
  if (!fs::is_directory(folder, error)) return "is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "is not writable";
  return {};
}

// The folders the run writes into, checked before anything is loaded; false after naming one.
bool foldersUsable(const Arguments& arguments) {
  const auto check = [](const char* what, const fs::path& folder) {
    const std::string problem = folderProblem(folder);
    if (problem.empty()) return true;
    std::fprintf(stderr, "zv-host: the %s %s %s\n", what, folder.c_str(), problem.c_str());
    return false;
  };
  if (!arguments.documentFolder.empty() && !check("document folder", arguments.documentFolder)) return false;
  if (arguments.mode == Mode::exportPackage && !check("folder of the package", arguments.package.parent_path()))
    return false;
  return true;
}

void printConsole(const zv::os::ConsoleCapture& console) {
  const auto lines = console.lines();
  if (lines.empty()) return;
  std::fprintf(stderr, "the connector's console said:\n");
  if (const uint64_t dropped = console.droppedLines(); dropped > 0)
    std::fprintf(stderr, "  (%llu earlier lines not kept)\n", static_cast<unsigned long long>(dropped));
  for (const auto& line : lines) std::fprintf(stderr, "  %s\n", line.text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Line by line, so output and errors keep their order when both go to one place.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const auto parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
  Arguments arguments = std::get<Arguments>(parsed);
  if (!foldersUsable(arguments)) return 1;
  // The default document folder goes with the run, and with it the plug-in's cache folder.
  fs::path ownFolder;
  if (arguments.documentFolder.empty()) {
    ownFolder = zv::os::makeTemporaryFolder("zv-host-");
    if (ownFolder.empty()) {
      std::fprintf(stderr, "zv-host: cannot make a temporary folder for the document (TMPDIR)\n");
      return 1;
    }
    arguments.documentFolder = ownFolder;
  }
  arguments.documentFolder = fs::absolute(arguments.documentFolder);
  // The connector's console lines are for developers: shown only when the run fails.
  zv::os::ConsoleCapture console;
  const int exitCode = zv::host::run(arguments);
  if (exitCode != 0) printConsole(console);
  std::error_code ignored;
  if (!ownFolder.empty()) fs::remove_all(ownFolder, ignored);
  return exitCode;
}
