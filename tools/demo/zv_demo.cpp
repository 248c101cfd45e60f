// zv-demo: runs the plug-in's live sync on a scene file, as a user would: the host stand-in opens
// the file, a sync session attaches the renderer named by the registry store (the renderer
// stand-in in scripts/demo.sh), the document conversion syncs the model and sends the cameras, the
// view camera, the lights and the selected cameras' animation, and the .zva export writes the
// document into a package beside the live sync, with the document's preview as its icon. Usage
// below and in README.md.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "conversion/cameras/camera_animation.h"
#include "conversion/cameras/scene_cameras.h"
#include "conversion/lights/light_sync.h"
#include "conversion/model_sync.h"
#include "demo_summary.h"
#include "diagnostic_output.h"
#include "document_list.h"
#include "export/zva_export.h"
#include "host_commands.h"
#include "log_setup.h"
#include "os/console.h"
#include "result_codes.h"
#include "scene_file.h"
#include "session/connect_error_report.h"
#include "session/sync_session.h"
#include "string_utils.h"
#include "sync_connector.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t saveCommand = 12098;

constexpr const char* usage =
    "usage: zv-demo OUTPUT_DIR SCENE_FILE\n"
    "       zv-demo --help\n"
    "\n"
    "Opens SCENE_FILE (the host stand-in's JSON scene, or OBJ, glTF, GLB, FBX, DAE) as a document,\n"
    "starts a sync session on it, which attaches the renderer named by the registry store\n"
    "(ZV_REGISTRY_FILE), syncs the converted model live, sends its cameras, view camera, lights and the\n"
    "selected cameras' animation, exports it to OUTPUT_DIR/demo.zva (with the document's preview as\n"
    "its icon), and prints what was converted and sent and how long each step took. OUTPUT_DIR must\n"
    "be an existing, writable folder.\n"
    "When ZV_RENDERER_RECORD names the renderer stand-in's record, it also prints what the renderer\n"
    "received.\n"
    "\n"
    "Exit codes: 0 success; 1 the scene file, the attach, the sync or the export failed (a failed\n"
    "attach stops the demo); 2 wrong usage.\n";

struct Arguments {
  fs::path output;
  fs::path scene;
};

int usageError(const std::string& problem) {
  std::fprintf(stderr, "zv-demo: %s\n%s", problem.c_str(), usage);
  return 2;
}

// The arguments, or the exit code when the program ends here (help, or wrong usage).
std::variant<Arguments, int> parseArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> positional;
  for (const auto& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      std::printf("%s", usage);
      return 0;
    }
    if (argument.starts_with("-")) return usageError("unknown option " + argument);
    positional.push_back(argument);
  }
  if (positional.size() != 2) return usageError("expected OUTPUT_DIR and SCENE_FILE");
  return Arguments{fs::absolute(positional[0]), positional[1]};
}

// Why `folder` cannot take the package; empty when it can.
std::string folderProblem(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return "does not exist";
  if (!fs::is_directory(folder, error)) return "is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "is not writable";
  return {};
}

// Runs `step`, prints its name and duration, and returns what it returned.
template <typename Step>
auto timed(const char* name, Step&& step) {
  const auto start = Clock::now();
  auto result = step();
  const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%-32s %10.1f ms\n", name, ms);
  return result;
}

// The code the plug-in last reported to the user. The plug-in reports a failed attach or sync as
// an analytics event and a message box (recorded, never shown, by the host stand-in); the demo
// takes the event instead, so nothing is sent, and names the code itself.
int32_t& reportedCode() {
  static int32_t code = 0;
  return code;
}

void takeReports() {
  Zv::setConnectErrorEventSink([](const std::string& event) {
    for (int32_t code = 1; const Zv::ConnectErrorReport* report = Zv::connectErrorReport(code); ++code) {
      if (event == report->event) reportedCode() = code;
    }
  });
}

const char* resultMeaning(int32_t result) {
  static const char* const meanings[] = {
      "attached", "the renderer is not installed", "the renderer is not open", "the installed version is not supported",
      "the renderer is busy rendering", "the renderer is busy updating", "cancelled in the renderer",
      "unknown error (a wait may have run out)", "network error"};
  return result >= 0 && result <= Zv::resultNetworkError ? meanings[result] : "unexpected result";
}

void reportFailure(const char* step) {
  const std::string log = Zv::logFilePath();
  if (const int32_t code = reportedCode(); code != 0) {
    std::fprintf(stderr, "zv-demo: %s failed with result %d: %s; the log %s says why\n", step, code,
                 resultMeaning(code), log.c_str());
  } else {
    std::fprintf(stderr, "zv-demo: %s failed; the log %s says why\n", step, log.c_str());
  }
}

// The scene file as a document; null (and the loader's message, which names the file) when it
// cannot be read.
std::unique_ptr<cinema::BaseDocument> loadScene(const fs::path& scene) {
  try {
    return timed("load scene file", [&] { return cinema::loadSceneFile(scene); });
  } catch (const cinema::SceneFileError& error) {
    std::fprintf(stderr, "zv-demo: %s\n", error.what());
    return nullptr;
  }
}

// Where the document lies for the session: OUTPUT_DIR/<scene name>.c4d. A session starts only on
// a document saved as a ".c4d" file, the renderer is attached to that path, and the session's
// cache folder is made beside it, so it must lie where the demo may write. The file itself is
// never written.
fs::path documentFile(const Arguments& arguments) {
  return arguments.output / (arguments.scene.stem().string() + ".c4d");
}

// Hands the document to the host as the active one, located at `file`.
cinema::BaseDocument* openDocument(std::unique_ptr<cinema::BaseDocument> document, const fs::path& file) {
  document->SetDocumentPath(cinema::Filename(cinema::String(file.parent_path().string())));
  document->SetDocumentName(cinema::Filename(cinema::String(file.filename().string())));
  cinema::BaseDocument* open = cinema::InsertBaseDocument(std::move(document));
  cinema::SetActiveDocument(open);
  return open;
}

bool startSession(Zv::SyncSession& session, cinema::BaseDocument& document) {
  // The host's save command, run when the session stores a new tag in the document: a no-op.
  cinema::hostCommands().define(saveCommand, true, [] {});
  std::unordered_map<std::string, std::string> parameters;
  const bool started =
      timed("start session (attach renderer)", [&] { return session.startSession(document, parameters); });
  if (!started) reportFailure("attach");
  return started;
}

// The document's points of view and lights, as the main dialog sends them after a model sync.
zv::demo::SentViews sendViewsAndLights(Zv::SyncSession& session) {
  zv::demo::SentViews sent;
  sent.sceneCameras = timed("scene cameras", [&] { return Zv::syncSceneCameras(session); });
  sent.viewCamera = timed("view camera", [&] { return Zv::syncViewCamera(session); });
  sent.lights = timed("lights", [&] { return Zv::syncLights(session); });
  sent.animatedCameras = timed("camera animation", [&] { return Zv::syncCameraAnimation(session); });
  return sent;
}

// How many messages those sends made: the scene cameras and the lights always (empty lists
// included), the view camera and the animations when there were any.
size_t messagesOf(const zv::demo::SentViews& sent) {
  return 2 + (sent.viewCamera ? 1 : 0) + (sent.animatedCameras > 0 ? 1 : 0);
}

// The .zva export of the document, as the main dialog's export button runs it (its progress
// dialog, its own session beside the live one), to a target given up front.
bool exportPackage(Zv::SyncSession& session, cinema::BaseDocument& document, const fs::path& target) {
  cinema::Filename path(cinema::String(target.string()));
  const bool written = timed(".zva export", [&] { return Zv::runZvaExport(session, document, false, path); });
  std::printf("package %s: %s\n", written ? "written" : "NOT written", target.c_str());
  return written;
}

// What the plug-in printed on the host's diagnostic console (a texture it could not find, a
// deformer it did not place): the user's only sign of such a problem.
// A line printed again (the sync and the export convert the same materials) is shown once, with
// its count.
void printDiagnostics() {
  std::vector<std::pair<std::string, int>> counted;
  for (const auto& line : cinema::diagnosticLines()) {
    const auto same = std::find_if(counted.begin(), counted.end(), [&](const auto& seen) { return seen.first == line; });
    if (same == counted.end()) counted.emplace_back(line, 1);
    else ++same->second;
  }
  if (counted.empty()) return;
  std::printf("the plug-in's diagnostic console said:\n");
  for (const auto& [line, count] : counted) {
    if (count == 1) std::printf("  %s\n", line.c_str());
    else std::printf("  %s (%d times)\n", line.c_str(), count);
  }
}

// The demo's steps on the scene file, to be synced as `documentPath`; the exit code.
int run(const Arguments& arguments, const fs::path& documentPath) {
  auto loaded = loadScene(arguments.scene);
  if (!loaded) return 1;
  cinema::BaseDocument* document = openDocument(std::move(loaded), documentPath);
  Zv::setPluginInfo(u"C4D_3.0.0.0020");
  takeReports();
  Zv::SyncSession session;  // closed on every way out, which removes its cache folder
  if (!startSession(session, *document)) return 1;
  const bool synced = timed("model sync", [&] { return Zv::syncDocumentModel(session); });
  if (!synced) reportFailure("the model sync");
  // Counted before the export, from the bundle as the sync cycle left it.
  const zv::demo::Converted converted = zv::demo::countConverted(*document, session);
  const zv::demo::SentViews sent = sendViewsAndLights(session);
  const bool exported = exportPackage(session, *document, arguments.output / "demo.zva");
  session.closeSession();

  std::printf("\n");
  zv::demo::printConverted(converted);
  printDiagnostics();
  zv::demo::printSentViews(sent);
  zv::demo::printReceived(std::getenv("ZV_RENDERER_RECORD"), converted, messagesOf(sent));
  return synced && exported ? 0 : 1;
}

void printConsole(const zv::os::ConsoleCapture& console) {
  const auto lines = console.lines();
  if (lines.empty()) return;
  std::fprintf(stderr, "the connector's console said:\n");
  for (const auto& line : lines) std::fprintf(stderr, "  %s\n", line.text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Line by line, so output and errors keep their order when both go to one place.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const auto parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
  const Arguments& arguments = std::get<Arguments>(parsed);
  if (const std::string problem = folderProblem(arguments.output); !problem.empty()) {
    std::fprintf(stderr, "zv-demo: the output folder %s %s\n", arguments.output.c_str(), problem.c_str());
    return 1;
  }
  const fs::path document = documentFile(arguments);
  std::printf("scene:    %s\ndocument: %s (the path the renderer attaches; not written)\n\n", arguments.scene.c_str(),
              document.c_str());
  // The connector's console lines are for developers: shown only when the demo fails.
  zv::os::ConsoleCapture console;
  const int exitCode = run(arguments, document);
  if (exitCode != 0) printConsole(console);
  return exitCode;
}
