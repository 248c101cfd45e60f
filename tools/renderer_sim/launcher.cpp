/*
 * Runs the program in its launcher role: it settles the arguments, the script and the record path,
 * then takes one of three ways. Problems are gathered instead of ending the run at the first, so a
 * refused launch can still write them to the record. A script may ask for the updater, which is
 * started and left behind. Otherwise the scene server is started and the renderer process runs in
 * this thread until it returns the exit code.
 */
#include "launcher.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "installation.h"
#include "os/known_folders.h"
#include "os/process.h"
#include "record.h"
#include "renderer_process.h"
#include "scene_server.h"
#include "scripted_behaviour.h"
#include "stop_signal.h"
#include "transport/server_settings.h"

namespace zv::sim {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view pluginFileOption = "-pluginFile=";

struct LauncherArguments {
  std::optional<std::string> pluginFile;
  std::string script;
  std::string record;
  bool brief = false;
  std::vector<std::string> problems;
};

LauncherArguments parseArguments(const std::vector<std::string>& arguments) {
  LauncherArguments parsed;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An option that needs a value but comes last fails this test and falls through to the
    // unexpected arguments.
    const bool hasValue = i + 1 < arguments.size();
    if (argument.starts_with(pluginFileOption)) {
      // A repeated option is noted as a problem and the later path replaces the earlier one; the
      // launch is refused in any case.
      if (parsed.pluginFile) parsed.problems.push_back("more than one " + std::string(pluginFileOption));
      parsed.pluginFile = argument.substr(pluginFileOption.size());
    } else if (argument == "--script" && hasValue) {
      parsed.script = arguments[++i];
    } else if (argument == "--record" && hasValue) {
      parsed.record = arguments[++i];
    } else if (argument == "--brief") {
      parsed.brief = true;
    } else {
      parsed.problems.push_back("unexpected argument \"" + argument + "\"");
    }
  }
  if (!parsed.pluginFile) parsed.problems.push_back("missing -pluginFile=<document path>");
  return parsed;
}

// The script to follow; empty for none.
std::string scriptPathFor(const LauncherArguments& parsed) {
  if (!parsed.script.empty()) return parsed.script;
  if (std::string fromEnvironment = os::environmentValue("ZV_RENDERER_SCRIPT"); !fromEnvironment.empty())
    return fromEnvironment;
  const fs::path beside = fs::path(currentExecutablePath()).parent_path() / scriptFileName;
  std::error_code error;
  return fs::exists(beside, error) ? beside.string() : std::string();
}

// The launch and its problems go into the record as well as to standard error, so a caller who
// sees only the record can tell why nothing ran.
int refuse(const std::vector<std::string>& problems, const std::string& recordPath, const LaunchInfo& launch) {
  RecordWriter record(recordPath);
  record.setLaunch(launch);
  for (const auto& problem : problems) {
    record.addError(problem);
    std::fprintf(stderr, "zv-renderer-sim: %s\n", problem.c_str());
  }
  record.save();
  std::fprintf(stderr, "usage: ru_zadireru.exe -pluginFile=<document path> [--script FILE] [--record FILE] [--brief]\n");
  return 2;
}

// Starts "upkeep.exe hold" from a copy of this program beside it and leaves it running.
int startUpdater(const Behaviour& behaviour, const std::string& recordPath, const LaunchInfo& launch) {
  RecordWriter record(recordPath);
  record.setLaunch(launch);
  std::optional<os::ProcessId> pid;
  try {
    const fs::path self = currentExecutablePath();
    const std::string updater = (self.parent_path() / updaterFileName).string();
    // The copy is renamed into place, so an updater still running from an earlier launch is not
    // disturbed.
    copyExecutable(self.string(), updater);
    pid = os::startProgram(updater, {"hold", "--ms", std::to_string(behaviour.updaterHold.count())},
                           self.parent_path().string());
  } catch (const InstallError& error) {
    record.addError(error.what());
  }
  // When the copy failed, pid is still empty, so the record gets both the copy's message and this
  // one.
  if (pid) record.document()["launch"]["updaterPid"] = *pid;
  else record.addError("cannot start the updater");
  record.save();
  return pid ? 0 : 1;
}

}  // namespace

int runLauncher(const std::vector<std::string>& arguments) {
  const LauncherArguments parsed = parseArguments(arguments);
  const LaunchInfo launch{parsed.pluginFile.value_or(""), arguments};
  std::vector<std::string> problems = parsed.problems;
  Behaviour behaviour;
  try {
    // A script that cannot be loaded leaves the default behaviour in place and adds a problem, so
    // the steps below can still work out where to record it.
    if (const std::string script = scriptPathFor(parsed); !script.empty()) behaviour = loadBehaviour(script);
  } catch (const std::runtime_error& error) {
    problems.push_back(error.what());
  }
  // The option wins over the environment, and the environment over the script's own entry. This
  // has to follow the loading of the script and come before refuse, which needs the path.
  std::string recordPath = parsed.record;
  if (recordPath.empty()) recordPath = os::environmentValue("ZV_RENDERER_RECORD");
  if (recordPath.empty()) recordPath = behaviour.record;
  // Either the script or the option can turn brief on, and neither can turn it off again. The
  // scene server's setting is derived afterwards, so that it sees the combined value.
  behaviour.brief = behaviour.brief || parsed.brief;
  behaviour.sceneServer.meshArrays = !behaviour.brief;

  if (!problems.empty()) return refuse(problems, recordPath, launch);
  if (behaviour.startUpdater) return startUpdater(behaviour, recordPath, launch);
  // Declared before the scene server and the renderer process, the stop signal is destroyed after
  // both.
  StopSignal stop;
  stopOnTerminationSignals(stop);
  // The scene server serves beside the raw channel; a port in use costs only the scene server.
  SceneServer sceneServer(behaviour.sceneServer, sceneRecordPath(recordPath));
  const ms::ServerSettings sceneAddress = ms::defaultServerSettings();
  // The result is not looked at, so the renderer runs whether or not the server could start.
  sceneServer.start(sceneAddress.host, sceneAddress.port);
  // The behaviour is moved away here, which is why the scene server was given its part of it
  // earlier. The server object lives until run has returned.
  return RendererProcess(std::move(behaviour), recordPath, launch).run(stop);
}

}  // namespace zv::sim
