/*
 * Chooses what to run from the program's own file name and its first argument. Under the
 * launcher's name all arguments go straight to the launch handler; under any other name the first
 * argument is looked up in a table of subcommands. That table also feeds the usage text and the
 * help, so an entry and its handler are all a new subcommand needs here. Handlers check their
 * arguments before they act, and each returns the exit code: 0 for success, 1 for a failure, 2 for
 * wrong usage.
 */
#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string_view>

#include "command_sender.h"
#include "installation.h"
#include "launcher.h"
#include "stop_signal.h"
#include "zva_decoder.h"

namespace zv::sim {

namespace {

// One row of the table. The views point at string literals, which live as long as the program, so
// the rows can be constexpr.
struct Subcommand {
  std::string_view name;
  std::string_view arguments;
  std::string_view does;
  int (*run)(std::span<const std::string> arguments);
};

// Declared ahead because the table takes their addresses, while their bodies call usageError,
// which walks the table.
int runInstall(std::span<const std::string> arguments);
int runLaunch(std::span<const std::string> arguments);
int runCommand(std::span<const std::string> arguments);
int runDecodeZva(std::span<const std::string> arguments);
int runHold(std::span<const std::string> arguments);

// Kept apart from the table because runCommandLine also needs it directly, when the program runs
// under the launcher's name.
constexpr Subcommand launch{"launch", "-pluginFile=<document path> [--script FILE] [--record FILE] [--brief]",
                            "Runs the renderer as its launcher does, until SIGTERM or SIGINT", runLaunch};

constexpr Subcommand subcommands[] = {
    {"install", "DIR [--version V] [--script FILE] [--record FILE] [--hive HKCU|HKLM]",
     "Makes DIR an installation of the stand-in and registers it in the registry store (ZV_REGISTRY_FILE)",
     runInstall},
    launch,
    {"command", "TEXT [--port P]",
     "Sends TEXT as one UDP datagram to 127.0.0.1:P (default ZV_COMMAND_PORT, else 12552)", runCommand},
    {"decode-zva", "FILE [--full | --entries]",
     "Prints a .zva package as JSON, or its entries as a table of names and sizes", runDecodeZva},
    {"hold", "[--ms N]", "Sleeps until SIGTERM or SIGINT (or N ms)", runHold},
};

std::string usageLine(const Subcommand& subcommand) {
  return "  zv-renderer-sim " + std::string(subcommand.name) + " " + std::string(subcommand.arguments) + "\n";
}

std::string usage() {
  std::string text = "usage:\n";
  for (const auto& subcommand : subcommands) text += usageLine(subcommand);
  text += "  ru_zadireru.exe -pluginFile=<document path>   (a copy run under the launcher's name)\n"
          "  zv-renderer-sim [SUBCOMMAND] --help\n";
  return text;
}

// Writes to stderr, so stdout carries only results and help that was asked for.
int usageError(const std::string& problem) {
  std::fprintf(stderr, "zv-renderer-sim: %s\n%s", problem.c_str(), usage().c_str());
  return 2;
}

// Looks at every argument given, so a help flag wins even where it would be an option's value or
// the text to send.
bool asksForHelp(std::span<const std::string> arguments) {
  const auto isHelp = [](const std::string& argument) { return argument == "--help" || argument == "-h"; };
  return std::any_of(arguments.begin(), arguments.end(), isHelp);
}

int printHelp(const Subcommand& subcommand) {
  // The format supplies the full stop, so a `does` text must not end with one.
  std::printf("usage:\n%s\n%s.\nExit codes: 0 success, 1 failure, 2 wrong usage.\n",
              usageLine(subcommand).c_str(), std::string(subcommand.does).c_str());
  return 0;
}

int failure(const std::string& problem) {
  std::fprintf(stderr, "zv-renderer-sim: %s\n", problem.c_str());
  return 1;
}

struct Options {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  // Parsing goes on after a problem and a later one overwrites it, so the last is reported.
  // Callers must test this before using the other members.
  std::string problem;  // set when the arguments do not parse
};

// Splits `arguments` into positional ones, "--name value" options of `valued` and "--name" flags.
Options parseOptions(std::span<const std::string> arguments, const std::set<std::string>& valued,
                     const std::set<std::string>& flags = {}) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A valued option takes the next argument whatever it looks like, and a repeated option keeps
    // its last value. As the final argument it has no value and falls through to the "incomplete"
    // problem. An argument with a single dash counts as positional. {"hi", "--port", "9000"} gives
    // the positional "hi" and the value "9000" for "--port".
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
    // Checked before the mapping below, which would otherwise take any misspelt hive for HKLM.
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

int runLaunch(std::span<const std::string> arguments) {
  // Passed on unparsed: parseOptions would file the single-dash -pluginFile=... under the
  // positional arguments.
  return runLauncher(std::vector<std::string>(arguments.begin(), arguments.end()));
}

int runCommand(std::span<const std::string> arguments) {
  const Options options = parseOptions(arguments, {"--port"});
  if (!options.problem.empty()) return usageError(options.problem);
  // A text with spaces has to arrive as one quoted argument; two separate words are refused.
  if (options.positional.size() != 1) return usageError("command needs one text");
  uint16_t port = commandPort();
  if (auto it = options.values.find("--port"); it != options.values.end()) {
    const auto parsed = parsePort(it->second);
    if (!parsed) return usageError("--port is a number from 1 to 65535");
    port = *parsed;
  }
  return sendCommand(options.positional[0], port) ? 0 : failure("cannot send the command");
}

// The package's entries, one line each: the name, then the size in bytes aligned on the right.
void printEntryTable(const nlohmann::json& entries) {
  // Starts at the heading's own 5 characters, so the columns line up even with shorter names or no
  // entries. Names of 3 and 12 characters give a width of 12.
  size_t width = std::string_view("entry").size();
  for (const auto& entry : entries) width = std::max(width, entry["name"].get<std::string>().size());
  // The * in a printf format reads an int, so a size_t must not be passed there.
  const int nameWidth = static_cast<int>(width);
  std::printf("%-*s %12s\n", nameWidth, "entry", "bytes");
  for (const auto& entry : entries) {
    std::printf("%-*s %12llu\n", nameWidth, entry["name"].get<std::string>().c_str(),
                static_cast<unsigned long long>(entry["size"].get<uint64_t>()));
  }
}

int runDecodeZva(std::span<const std::string> arguments) {
  const Options options = parseOptions(arguments, {}, {"--full", "--entries"});
  if (!options.problem.empty()) return usageError(options.problem);
  if (options.positional.size() != 1) return usageError("decode-zva needs one file");
  if (options.flags.contains("--full") && options.flags.contains("--entries"))
    return usageError("decode-zva takes --full or --entries, not both");
  try {
    // --entries keeps the preview detail, since the table needs just names and sizes.
    const auto detail = options.flags.contains("--full") ? ArrayDetail::Full : ArrayDetail::Preview;
    const nlohmann::json content = decodeZva(options.positional[0], detail);
    if (options.flags.contains("--entries")) {
      printEntryTable(content["entries"]);
      return 0;
    }
    // By default dump() throws on text that is not valid UTF-8, and the handler below would not
    // catch that exception. With `replace`, bad bytes become the replacement character and the
    // rest still prints.
    std::printf("%s\n", content.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
  } catch (const ZvaError& error) {
    return failure(error.what());
  }
}

int runHold(std::span<const std::string> arguments) {
  const Options options = parseOptions(arguments, {"--ms"});
  if (!options.problem.empty() || !options.positional.empty()) return usageError("hold takes only --ms N");
  // A year stands in for "no limit", because sleepFor takes a duration.
  std::chrono::milliseconds limit = std::chrono::hours(24 * 365);
  if (auto it = options.values.find("--ms"); it != options.values.end()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
    // Both tests are needed: "50x" parses as 50 without an error but stops before the end, while
    // an empty text, "-5" or a number too big for unsigned sets the error.
    if (error != std::errc() || end != it->second.data() + it->second.size()) return usageError("--ms is a number");
    limit = std::chrono::milliseconds(value);
  }
  StopSignal stop;
  stopOnTerminationSignals(stop);
  try {
    // Both endings give exit code 0: the time runs out and the call returns, or a stop request
    // arrives as an exception that is swallowed here.
    stop.sleepFor(limit);
  } catch (const StopRequested&) {
  }
  return 0;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments) {
  // Has to come first, as the span below starts one past the program name.
  if (arguments.empty()) return usageError("no program name");
  const std::span<const std::string> rest(arguments.begin() + 1, arguments.end());
  // Only the last path component counts, so a copy under the launcher's name works from any
  // folder.
  if (std::filesystem::path(arguments[0]).filename() == launcherFileName)
    return asksForHelp(rest) ? printHelp(launch) : launch.run(rest);
  if (rest.empty()) return usageError("no subcommand");
  // Only the first argument is tested here, so "install --help" goes on to the loop and prints
  // that subcommand's own help.
  if (rest[0] == "help" || asksForHelp(rest.first(1))) {
    std::printf("%s", usage().c_str());
    return 0;
  }
  for (const auto& subcommand : subcommands) {
    if (rest[0] != subcommand.name) continue;
    // With no further arguments subspan(1) is an empty span, which suits a bare "hold".
    return asksForHelp(rest.subspan(1)) ? printHelp(subcommand) : subcommand.run(rest.subspan(1));
  }
  return usageError("unknown subcommand " + rest[0]);
}

}  // namespace zv::sim
