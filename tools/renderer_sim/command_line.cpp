#include "command_line.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <span>

#include "command_sender.h"
#include "installation.h"
#include "launcher.h"
#include "stop_signal.h"
#include "zva_decoder.h"

namespace zv::sim {

namespace {

constexpr const char* usage =
    "usage:\n"
    "  zv-renderer-sim install DIR [--version V] [--script FILE] [--record FILE] [--hive HKCU|HKLM]\n"
    "  zv-renderer-sim launch -pluginFile=<document path> [--script FILE] [--record FILE] [--brief]\n"
    "  zv-renderer-sim command TEXT [--port P]\n"
    "  zv-renderer-sim decode-zva FILE [--full]\n"
    "  zv-renderer-sim hold [--ms N]\n"
    "  ru_zadireru.exe -pluginFile=<document path>   (a copy run under the launcher's name)\n";

int usageError(const std::string& problem) {
  std::fprintf(stderr, "zv-renderer-sim: %s\n%s", problem.c_str(), usage);
  return 2;
}

int failure(const std::string& problem) {
  std::fprintf(stderr, "zv-renderer-sim: %s\n", problem.c_str());
  return 1;
}

struct Options {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  std::string problem;  // set when the arguments do not parse
};

// Splits `arguments` into positional ones, "--name value" options of `valued` and "--name" flags.
Options parseOptions(std::span<const std::string> arguments, const std::set<std::string>& valued,
                     const std::set<std::string>& flags = {}) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (valued.contains(argument) && i + 1 < arguments.size()) options.values[argument] = arguments[++i];
    else if (flags.contains(argument)) options.flags.insert(argument);
    else if (argument.starts_with("--")) options.problem = "unknown or incomplete option " + argument;
    else options.positional.push_back(argument);
  }
  return options;
}

int runInstall(std::span<const std::string> arguments) {
  const Options options = parseOptions(arguments, {"--version", "--script", "--record", "--hive"});
  if (!options.problem.empty()) return usageError(options.problem);
  if (options.positional.size() != 1) return usageError("install needs one folder");
  InstallOptions install;
  if (auto it = options.values.find("--version"); it != options.values.end()) install.version = it->second;
  if (auto it = options.values.find("--script"); it != options.values.end()) install.scriptPath = it->second;
  if (auto it = options.values.find("--record"); it != options.values.end()) install.recordPath = it->second;
  if (auto it = options.values.find("--hive"); it != options.values.end()) {
    if (it->second != "HKCU" && it->second != "HKLM") return usageError("--hive is HKCU or HKLM");
    install.hive = it->second == "HKCU" ? Hive::CurrentUser : Hive::LocalMachine;
  }
  try {
    const Installation made = zv::sim::install(options.positional[0], install);
    std::printf("%s\n", made.launcherPath.c_str());
    return 0;
  } catch (const InstallError& error) {
    return failure(error.what());
  }
}

int runCommand(std::span<const std::string> arguments) {
  const Options options = parseOptions(arguments, {"--port"});
  if (!options.problem.empty()) return usageError(options.problem);
  if (options.positional.size() != 1) return usageError("command needs one text");
  uint16_t port = commandPort();
  if (auto it = options.values.find("--port"); it != options.values.end()) {
    const auto parsed = parsePort(it->second);
    if (!parsed) return usageError("--port is a number from 1 to 65535");
    port = *parsed;
  }
  return sendCommand(options.positional[0], port) ? 0 : failure("cannot send the command");
}

int runDecodeZva(std::span<const std::string> arguments) {
  const Options options = parseOptions(arguments, {}, {"--full"});
  if (!options.problem.empty()) return usageError(options.problem);
  if (options.positional.size() != 1) return usageError("decode-zva needs one file");
  try {
    const auto detail = options.flags.contains("--full") ? ArrayDetail::Full : ArrayDetail::Preview;
    const nlohmann::json content = decodeZva(options.positional[0], detail);
    std::printf("%s\n", content.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
  } catch (const ZvaError& error) {
    return failure(error.what());
  }
}

int runHold(std::span<const std::string> arguments) {
  const Options options = parseOptions(arguments, {"--ms"});
  if (!options.problem.empty() || !options.positional.empty()) return usageError("hold takes only --ms N");
  std::chrono::milliseconds limit = std::chrono::hours(24 * 365);
  if (auto it = options.values.find("--ms"); it != options.values.end()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
    if (error != std::errc() || end != it->second.data() + it->second.size()) return usageError("--ms is a number");
    limit = std::chrono::milliseconds(value);
  }
  StopSignal stop;
  stopOnTerminationSignals(stop);
  try {
    stop.sleepFor(limit);
  } catch (const StopRequested&) {
  }
  return 0;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return usageError("no program name");
  const std::span<const std::string> rest(arguments.begin() + 1, arguments.end());
  if (std::filesystem::path(arguments[0]).filename() == launcherFileName)
    return runLauncher(std::vector<std::string>(rest.begin(), rest.end()));
  if (rest.empty()) return usageError("no subcommand");
  const std::string& subcommand = rest[0];
  const auto options = rest.subspan(1);
  if (subcommand == "install") return runInstall(options);
  if (subcommand == "launch") return runLauncher(std::vector<std::string>(options.begin(), options.end()));
  if (subcommand == "command") return runCommand(options);
  if (subcommand == "decode-zva") return runDecodeZva(options);
  if (subcommand == "hold") return runHold(options);
  if (subcommand == "help" || subcommand == "--help") {
    std::printf("%s", usage);
    return 0;
  }
  return usageError("unknown subcommand " + subcommand);
}

}  // namespace zv::sim
