#include "host_run.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base_document.h"
#include "diagnostic_output.h"
#include "document_list.h"
#include "ge_dialog.h"
#include "ge_user_area.h"
#include "host_commands.h"
#include "host_events.h"
#include "loaded_module.h"
#include "main_thread_queue.h"
#include "message_dialogs.h"
#include "plugin_registry.h"
#include "record_summary.h"
#include "scene_file.h"

namespace zv::host {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The plug-in as its user meets it: its menu command (which opens its dialog under the same id),
// its scene saver, and the dialog's buttons and status line.
constexpr int32_t pluginCommand = 1055557;
constexpr int32_t zvaSaver = 1056564;
constexpr int32_t syncButton = 10001;
constexpr int32_t statusLineGadget = 10010;
constexpr char syncingImage[] = "stop.png";  // the sync button while a live sync runs

struct Button {
  int32_t id;
  const char* step;
};
// What a user sends during a live sync, in order; each only while its button is enabled.
constexpr Button sendButtons[] = {
    {10004, "send the scene cameras (10004)"},
    {10005, "send the lights (10005)"},
    {10006, "send the camera animation (10006)"},
};

// The host's save command, which the plug-in runs when it stores its tag in the document: the
// document file is never written here.
constexpr int32_t saveCommand = 12098;

// The module's sync mode as the module reads it at its start: the scene protocol for "1" only.
bool sceneProtocolMode() {
  const char* mode = std::getenv("ZV_SYNC_MODE");
  return mode != nullptr && std::string_view(mode) == "1";
}

// Runs `step`, prints its name and duration, and returns what it returned.
template <typename Step>
auto timed(const char* name, Step&& step) {
  const auto start = Clock::now();
  auto result = step();
  const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%-40s %10.1f ms\n", name, ms);
  return result;
}

// The scene file as a document; null (and the loader's message, which names the file) when it
// cannot be read.
std::unique_ptr<cinema::BaseDocument> loadScene(const fs::path& scene) {
  try {
    return timed("load the scene file", [&] { return cinema::loadSceneFile(scene); });
  } catch (const cinema::SceneFileError& error) {
    std::fprintf(stderr, "zv-host: %s\n", error.what());
    return nullptr;
  }
}

// Hands the document to the host as the active one, located at `file`.
cinema::BaseDocument* openDocument(std::unique_ptr<cinema::BaseDocument> document, const fs::path& file) {
  document->SetDocumentPath(cinema::Filename(cinema::String(file.parent_path().string())));
  document->SetDocumentName(cinema::Filename(cinema::String(file.filename().string())));
  cinema::BaseDocument* open = cinema::InsertBaseDocument(std::move(document));
  cinema::SetActiveDocument(open);
  return open;
}

void printRegistrations() {
  const cinema::PluginRegistry& registry = cinema::pluginRegistry();
  for (const auto& command : registry.commands())
    std::printf("registered: command %d \"%s\" (icon %s)\n", command.id, command.name.c_str(), command.icon.c_str());
  for (const auto& saver : registry.sceneSavers())
    std::printf("registered: scene saver %d \"%s\" (.%s)\n", saver.id, saver.name.c_str(), saver.suffix.c_str());
}

cinema::GeUserArea* statusArea(cinema::GeDialog& dialog) {
  cinema::Gadget* gadget = dialog.gadget(statusLineGadget);
  return gadget == nullptr ? nullptr : gadget->userArea;
}

// The texts of the area's last frame.
std::string shownText(const cinema::GeUserArea& area) {
  std::string line;
  for (const cinema::DrawCall& call : area.drawCalls()) {
    if (call.kind != cinema::DrawCall::Kind::Text) continue;
    if (!line.empty()) line += "  ";
    line += call.text;
  }
  return line;
}

// What the dialog's status line shows, as drawn now.
std::string statusLine(cinema::GeDialog& dialog) {
  cinema::GeUserArea* area = statusArea(dialog);
  if (area == nullptr) return {};
  area->draw();
  return shownText(*area);
}

// Every status line the dialog draws while it lives: the steps of an action, which the line
// shows one after the other, each replaced by the next.
class StatusHistory {
 public:
  explicit StatusHistory(cinema::GeDialog& dialog) : area_(statusArea(dialog)) {
    if (area_ != nullptr) area_->observeDraws([this](cinema::GeUserArea& area) { note(shownText(area)); });
  }
  ~StatusHistory() {
    if (area_ != nullptr) area_->observeDraws({});
  }
  StatusHistory(const StatusHistory&) = delete;
  StatusHistory& operator=(const StatusHistory&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  void note(const std::string& line) {
    if (lines_.empty() || lines_.back() != line) lines_.push_back(line);
  }

  cinema::GeUserArea* area_;
  std::vector<std::string> lines_;
};

// Why the live sync did not start, as far as the dialog showed it: the step its status line
// showed last before it went back to idle.
void explainFailedStart(const StatusHistory& history) {
  std::fprintf(stderr, "zv-host: the live sync did not start\n");
  const std::vector<std::string>& steps = history.lines();
  if (steps.size() >= 2) std::fprintf(stderr, "  the step that failed: %s\n", steps[steps.size() - 2].c_str());
}

// The message boxes the plug-in showed since the last call, printed; how many there were.
size_t printNewBoxes() {
  static uint64_t seen = 0;
  const uint64_t total = cinema::dialogLog().shownCount();
  if (total == seen) return 0;
  const auto records = cinema::dialogLog().records();
  const uint64_t fresh = total - seen;
  const size_t printed = static_cast<size_t>(std::min<uint64_t>(fresh, records.size()));
  if (fresh > printed)
    std::printf("  (%llu earlier messages not kept)\n", static_cast<unsigned long long>(fresh - printed));
  for (size_t i = records.size() - printed; i < records.size(); ++i) {
    const char* kind = records[i].kind == cinema::DialogKind::Question ? "asked" : "showed";
    std::printf("  the plug-in %s: %s\n", kind, records[i].text.c_str());
  }
  seen = total;
  return static_cast<size_t>(fresh);
}

// The host's main loop after a user action: the jobs the action queued, then what the user sees.
size_t settle(cinema::GeDialog& dialog) {
  cinema::GetMainThreadQueue().drain();
  std::printf("  status: %s\n", statusLine(dialog).c_str());
  return printNewBoxes();
}

// Picks the plug-in's menu command, which opens its dialog; null (after saying so) when it does not.
cinema::GeDialog* openPluginDialog(cinema::BaseDocument* document) {
  if (!cinema::pluginRegistry().executeCommand(pluginCommand, document) || cinema::openDialog(pluginCommand) == nullptr) {
    std::fprintf(stderr, "zv-host: the plug-in's command %d did not open its dialog\n", pluginCommand);
    return nullptr;
  }
  return cinema::openDialog(pluginCommand);
}

bool clickTimed(cinema::GeDialog& dialog, const char* step, int32_t button) {
  return timed(step, [&] { return dialog.click(button); });
}

// What a user does for a live sync; the number of camera and light messages sent, or nothing
// (after the plug-in's messages) when the sync did not start or the plug-in showed a message.
std::optional<size_t> liveSync(cinema::GeDialog& dialog) {
  StatusHistory history(dialog);
  clickTimed(dialog, "start the live sync (10001)", syncButton);
  size_t boxes = settle(dialog);
  const cinema::Gadget* button = dialog.gadget(syncButton);
  if (button == nullptr || button->image != syncingImage) {
    explainFailedStart(history);
    return std::nullopt;
  }
  // The host recalculates the document the plug-in has just tagged: the dialog sees the selection.
  cinema::broadcastCoreMessage(cinema::coreDocumentRecalculated);
  size_t sent = 1;  // the view camera, sent as the view is linked at the start
  for (const Button& send : sendButtons) {
    const cinema::Gadget* gadget = dialog.gadget(send.id);
    if (gadget == nullptr || !gadget->enabled) continue;
    clickTimed(dialog, send.step, send.id);
    boxes += settle(dialog);
    ++sent;
  }
  clickTimed(dialog, "stop the live sync (10001)", syncButton);
  boxes += settle(dialog);
  if (boxes > 0) {
    std::fprintf(stderr, "zv-host: the plug-in reported a problem during the live sync\n");
    return std::nullopt;
  }
  return sent;
}

bool exportPackage(cinema::BaseDocument* document, const fs::path& package) {
  const cinema::Filename target(cinema::String(package.string()));
  const auto result = timed("export with \"ZvA(.zva)\"", [&] { return cinema::pluginRegistry().saveWith(zvaSaver, target, document); });
  const bool written = result && *result == 0 && fs::is_regular_file(package);
  printNewBoxes();
  std::printf("package %s: %s\n", written ? "written" : "NOT written", package.c_str());
  return written;
}

std::atomic<bool> stopRequested{false};

extern "C" void requestStop(int) { stopRequested = true; }

// The host's main loop with the dialog open, until SIGINT or SIGTERM; prints each new status
// line and message as the renderer's commands change them.
void serve(cinema::GeDialog& dialog) {
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  const char* port = std::getenv("ZV_COMMAND_PORT");
  std::printf("serving: the dialog is open and obeys the renderer's commands on UDP 127.0.0.1:%s; "
              "SIGINT or SIGTERM ends\n",
              port != nullptr && *port != '\0' ? port : "12552");
  std::string shown = statusLine(dialog);
  std::printf("  status: %s\n", shown.c_str());
  cinema::MainThreadQueue& queue = cinema::GetMainThreadQueue();
  while (!stopRequested) {
    queue.runUntil([] { return stopRequested.load(); }, Clock::now() + std::chrono::milliseconds(100));
    printNewBoxes();
    if (const std::string now = statusLine(dialog); now != shown) {
      shown = now;
      std::printf("  status: %s\n", shown.c_str());
    }
  }
  std::printf("stopping\n");
}

// What the plug-in printed on the host's diagnostic console (a texture it could not find, a
// deformer it did not place): the user's only sign of such a problem. A line printed again is
// shown once, with its count.
void printDiagnostics() {
  std::vector<std::pair<std::string, int>> counted;
  for (const auto& line : cinema::diagnosticLines()) {
    const auto same = std::find_if(counted.begin(), counted.end(), [&](const auto& seen) { return seen.first == line; });
    if (same == counted.end()) counted.emplace_back(line, 1);
    else ++same->second;
  }
  if (counted.empty()) return;
  std::printf("the plug-in's diagnostic console said:\n");
  if (const uint64_t dropped = cinema::droppedDiagnosticLines(); dropped > 0)
    std::printf("  (%llu earlier lines not kept)\n", static_cast<unsigned long long>(dropped));
  for (const auto& [line, count] : counted) {
    if (count == 1) std::printf("  %s\n", line.c_str());
    else std::printf("  %s (%d times)\n", line.c_str(), count);
  }
}

// The mode's work on the open document, with the module started; true when it succeeded.
// `messages` receives how many camera and light messages a live sync sent.
bool runMode(const Arguments& arguments, cinema::BaseDocument* document, size_t& messages) {
  if (arguments.mode == Mode::exportPackage) return exportPackage(document, arguments.package);
  cinema::GeDialog* dialog = timed("open the plug-in's dialog", [&] { return openPluginDialog(document); });
  if (dialog == nullptr) return false;
  if (arguments.mode == Mode::serve) {
    serve(*dialog);
    return true;
  }
  const auto sent = liveSync(*dialog);
  messages = sent.value_or(0);
  return sent.has_value();
}

}  // namespace

int run(const Arguments& arguments) {
  const fs::path documentFile = arguments.documentFolder / (arguments.scene.stem().string() + ".c4d");
  std::printf("scene:    %s\ndocument: %s (never written)\nmodule:   %s\n\n", arguments.scene.c_str(),
              documentFile.c_str(), arguments.module.c_str());
  auto loaded = loadScene(arguments.scene);
  if (!loaded) return 1;
  const size_t documentMaterials = loaded->materials().size();
  std::unique_ptr<LoadedModule> module;
  try {
    module = timed("load the module", [&] { return std::make_unique<LoadedModule>(arguments.module); });
  } catch (const ModuleError& error) {
    std::fprintf(stderr, "zv-host: %s\n", error.what());
    return 1;
  }
  const StartOutcome outcome = timed("start the module", [&] { return module->start(); });
  if (outcome != StartOutcome::started) {
    std::fprintf(stderr, "zv-host: %s\n", describe(outcome, *module).c_str());
    return 1;
  }
  printRegistrations();
  cinema::hostCommands().define(saveCommand, true, [] {});
  cinema::BaseDocument* document = openDocument(std::move(loaded), documentFile);

  size_t messages = 0;
  const bool succeeded = runMode(arguments, document, messages);
  timed("end the module", [&] {
    module->end();
    return true;
  });
  module.reset();

  printDiagnostics();
  if (arguments.mode == Mode::sync && succeeded) {
    const char* record = std::getenv("ZV_RENDERER_RECORD");
    if (sceneProtocolMode()) printSceneReceived(record, documentMaterials, messages);
    else printReceived(record, documentMaterials, messages);
  }
  return succeeded ? 0 : 1;
}

}  // namespace zv::host
