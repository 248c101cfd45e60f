/*
 * Starts and ends the plug-in and owns the two global objects in between, the sync session and the
 * command handler. PluginMessage loads the resources, then PluginStart registers the command and
 * the .zva saver with the host, creates the session, starts the handler and sends the launch
 * events. PluginEnd takes this down in an order that stops the users of an object before the
 * object is freed. Both globals may be null after a failed allocation, so the code here tests them
 * before use.
 */
#include "shell/plugin_main.h"

#include <new>
#include <optional>
#include <string>
#include <utility>

#include "analytics_api.h"
#include "analytics_text.h"
#include "diagnostic_output.h"
#include "ge_resource.h"
#include "host_language.h"
#include "host_string.h"
#include "host_text.h"
#include "os/named_mutex.h"
#include "plugin_registry.h"
#include "export/zva_export.h"
#include "service_settings.h"
#include "session/sync_session.h"
#include "shell/zv_bridge_command.h"
#include "sync_connector.h"
#include "commands/dialog_commands.h"
#include "commands/open_scene.h"
#include "ua_event_sender.h"
#include "ui/sync_problem_dialog.h"
#include "ui/ui_jobs.h"
#include "update_check.h"
#include "util/log_setup.h"

namespace Zv {
namespace {

RendererCommandSource& commandSource() {
  static RendererCommandSource source;
  return source;
}

// Held for the life of the process, as the host's other processes expect.
void holdModuleMutex() {
  static std::optional<zv::os::NamedMutex> held;
  if (!held) held = zv::os::NamedMutex::create(moduleMutexName);
}

// nothrow makes a failed allocation a null result instead of an exception passing through the
// host's call.
cinema::SceneSaverData* allocZvAExport() { return new (std::nothrow) ZvAExport; }

std::string buildLabel() { return serviceSettings().buildLabel; }
const std::string& pluginVersion() { return serviceSettings().pluginVersion; }

// Asks twice: the first call tells the length needed, terminator included, and the second fills a
// buffer of exactly that size. For "2024.1" needed is 7 and the text is cut to 6. A length of 0,
// or one that differs between the calls, gives an empty string.
std::string installedRendererVersion() {
  std::u16string text(32, u'\0');
  const uint32_t needed = getInstalledVersion(text.data(), static_cast<uint32_t>(text.size()));
  if (needed == 0) return {};
  text.assign(needed, u'\0');
  if (getInstalledVersion(text.data(), needed) != needed) return {};
  text.resize(needed - 1);
  return toUtf8String(fromWide(text));
}

std::string sessionClientId() {
  SyncSession* session = syncSession();
  return session != nullptr ? session->clientId : std::string();
}

// Each service is initialised before its first event. The session must already exist, or the
// client id is sent empty.
void sendLaunchEvents() {
  const std::string label = buildLabel();
  initGaApp(kProductTypeGa4Only, u"Cinema 4D");
  sendGaEvent("P_C4D_launch",
              {{"dcc_version", label},
               {"dcc_language", toUtf8String(cinema::GetInterfaceLanguage())},
               {"p_version", pluginVersion()}},
              false);
  UAEventSender& legacy = uaEventSender();
  legacy.start(label, pluginVersion(), sessionClientId());
  legacy.reportVersions();
  const std::string clientId = sessionClientId();
  initAnalytics(kProductTypeGa4Only, clientId,
                {{"platform_type", std::string("linkstream")},
                 {"sync_version", pluginVersion()},
                 {"dcc_version", "C4D_" + label},
                 {"if_live", int32_t{0}},
                 {"cid", clientId},
                 {"env", std::string("GLOBAL")}});
  trackEvent("S_launch", {{"zv_version", installedRendererVersion()}}, false);
}

}  // namespace

CmdHandler*& cmdHandler() {
  static CmdHandler* handler = nullptr;
  return handler;
}

void setRendererCommands(RendererCommandSource source) { commandSource() = std::move(source); }

CommandTable rendererCommands(std::stop_token stop) {
  // A source that was set replaces the built-in table entirely; nothing is merged. The stop token
  // is handed on either way, so commands can notice that the handler is stopping.
  if (commandSource()) return commandSource()(stop);
  CommandTable table = dialogCommands(stop);
  table.emplace("OpenScene", makeDccFuncWrapper(StringArgHandler(
                                 [stop](const std::string& path) { onOpenScene(path, stop); })));
  return table;
}

void registerStatistics() {
  SyncSession* session = new (std::nothrow) SyncSession;
  syncSession() = session;
  if (session == nullptr) return;
  std::string clientId(33, '\0');
  const uint32_t length = getClientId(clientId.data(), static_cast<uint32_t>(clientId.size()));
  // The length counts the terminator: 33 leaves a 32-character id. 0, or a length above the
  // buffer's 33, leaves an empty id.
  clientId.resize(length > 0 && length <= 33 ? length - 1 : 0);
  session->clientId = clientId;
  setPluginInfo(widenUtf8("C4D_" + pluginVersion()).c_str());
  session->statistics = {{"mesh_number", int32_t{0}},
                         {"instance_number", int32_t{0}},
                         {"light_number", int32_t{0}},
                         {"map_format", std::vector<std::string>{}},
                         {"dcclight_type", std::vector<std::string>{}},
                         {"dccmaterial_type", std::vector<std::string>{}}};
}

void registerCommands() {
  CmdHandler* handler = new (std::nothrow) CmdHandler(false);
  cmdHandler() = handler;
  if (handler == nullptr) return;
  // Commands are registered before start, so the handler knows them all before it begins to serve
  // the port.
  for (auto& [name, wrapper] : rendererCommands(handler->stopToken())) handler->registerCommand(name, wrapper);
  handler->start(commandPort());
}

bool PluginStart() {
  clearModuleEnd();
  holdModuleMutex();
  // A refused ZV_SYNC_MODE also goes to the host's console, where its user looks.
  if (const std::string refusal = loadSyncMode(); !refusal.empty()) cinema::printDiagnostic(cinema::String(refusal));
  const cinema::String name = cinema::GeLoadString(commandNameString);
  if (!cinema::RegisterCommandPlugin(zvBridgePluginId, name, 0, cinema::String(commandIconFile), name,
                                     new (std::nothrow) ZvBridge))
    return false;
  if (!cinema::RegisterSceneSaverPlugin(zvaSaverPluginId, cinema::String("ZvA(.zva)"), 0, allocZvAExport,
                                        cinema::String("ZvA export"), cinema::String("zva")))
    return false;
  // The session comes first because the update check and the launch events below read its client
  // id. The early returns above happen before the session or the handler exists.
  registerStatistics();
  registerCommands();
  createSyncProblemDialog();
  loadSyncProblemIcons();
  installUpdateCheck(updateCheckSettings(serviceSettings(), sessionClientId()));
  sendLaunchEvents();
  return true;
}

void PluginEnd() {
  // First, so that no main-thread job queued by a reply or a command touches what is freed below.
  beginModuleEnd();
  // Sent while the session still exists, since the counters live in it.
  if (SyncSession* session = syncSession()) trackEvent("S_statistics", session->statistics, false);
  if (CmdHandler* handler = cmdHandler()) {
    // Stopped before it is deleted, and before the session and dialogs that its commands may use
    // are freed.
    handler->stop();
    cmdHandler() = nullptr;
    delete handler;
  }
  // The update check's hooks reach the session and the dialogs: gone before they are.
  removeUpdateCheck();
  if (SyncSession* session = syncSession()) {
    // Closes the connection and empties the session before the global pointer is cleared; the
    // destructor's own close then finds no connector.
    destroySession(*session);
    syncSession() = nullptr;
    delete session;
  }
  freeSyncProblemDialog();
  uaEventSender().stop();
  freeSyncProblemIcons();
  flushGa();
  shutdownGa();
  // Last: the host unloads the module next, and the process's log registry outlives it.
  endLog();
}

bool PluginMessage(int32_t id, void* data) {
  (void)data;
  // Other messages are accepted without action. For this one the result matters: c4d_main returns
  // 0 to the host when the resources fail to load.
  if (id != systemInitMessage) return true;
  return cinema::g_resource.Init();
}

}  // namespace Zv
