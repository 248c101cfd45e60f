// The module's start and end as the host sees them: the three hooks its module entry calls, the
// registration of the menu command and the scene saver, and the process-wide objects the rest of
// the plug-in uses (the session, the command server, the sync problem dialog, the update check,
// the analytics launch and shutdown).
//
// A start that fails a registration creates nothing else: no session, no command server, no
// port, no analytics. PluginEnd copes with every global being absent, and finishes within a
// fixed bound however busy the services are: it marks the module as ending first (no queued
// dialog job runs after that), stops the command server with its deadline, removes the update
// check, and ends the HTTP work with the deadlines of the senders.
//
// Thread rules: PluginStart, PluginEnd and PluginMessage on the host's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>

#include "commands/cmd_handler.h"

namespace Zv {

inline constexpr int32_t zvBridgePluginId = 1055557;
inline constexpr int32_t zvaSaverPluginId = 1056564;
inline constexpr int32_t commandNameString = 10000;  // the command's name and help text
// The plug-in's version text is serviceSettings().pluginVersion, the one place the events, the
// plug-in info, the update check and the dialog titles all read it from.
inline constexpr char moduleMutexName[] = "Do Zadi rov Ezoruz 4O";
inline constexpr char commandIconFile[] = "zv_icon.ico";  // in the plug-in's resource folder
// The host's system-initialisation message.
inline constexpr int32_t systemInitMessage = 1;

// True when both registrations succeeded.
bool PluginStart();
void PluginEnd();
// For systemInitMessage: loads the string resources, false when they cannot be loaded. True for
// every other message.
bool PluginMessage(int32_t id, void* data);

// Creates the global session with its client id, plug-in info and statistics map.
void registerStatistics();
// Creates the global command server with the renderer commands and starts it on commandPort().
void registerCommands();

// The module's command server; null outside start and end.
CmdHandler*& cmdHandler();

// The handlers of the six renderer commands (commands/dialog_commands.h, commands/open_scene.h),
// each waiting on `stop`, the stop of the server they are made for. Tests set their own.
using RendererCommandSource = std::function<CommandTable(std::stop_token stop)>;
void setRendererCommands(RendererCommandSource source);
CommandTable rendererCommands(std::stop_token stop);

}  // namespace Zv
