// A renderer installation as the plug-in looks for it, made in a folder of our choice:
//
//   DIR/ru_zadireru.exe                               the launcher: a copy of this program
//   DIR/zv_view.exe, DIR/ve_zudeduz/Binaries/Win64/ve_zudeduz.exe    placeholder files
//   DIR/config.ini                                    "[Version]\nInstallerVersion=<version>\n"
//   DIR/renderer_sim.json                             the behaviour script (optional)
//   registry  <hive>\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zo Rudeda
//             value "DisplayIcon" = DIR/ru_zadireru.exe (DIR made absolute)
//
// The files are made in a folder beside DIR and moved into place only once all of them are made;
// the registry value is written last. So a failed install leaves no half-made installation: what
// it made (DIR and missing parent folders included) is removed. Into an existing DIR, the
// installation's files are replaced one by one (a launcher running from there keeps running)
// and any other files are kept.
//
// The registry is the process's store (os/registry.h: the file ZV_REGISTRY_FILE unless a test
// installed another). Any thread; two installs into the same folder must not run at once.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zv::sim {

inline constexpr std::string_view launcherFileName = "ru_zadireru.exe";
inline constexpr std::string_view updaterFileName = "upkeep.exe";
inline constexpr std::string_view scriptFileName = "renderer_sim.json";
inline constexpr std::string_view defaultInstalledVersion = "2.7.0.1";

class InstallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Hive { CurrentUser, LocalMachine };

struct InstallOptions {
  std::string version{defaultInstalledVersion};
  Hive hive = Hive::CurrentUser;
  std::string launcherSource;  // the program copied as the launcher; empty: this executable
  std::string scriptPath;      // a behaviour script to copy in; empty: none
  std::string recordPath;      // written into the installed script's "record"; empty: none
};

struct Installation {
  std::string folder;  // absolute
  std::string launcherPath;
  std::string configPath;
  std::string scriptPath;  // empty when no script was installed
  std::string registryKey;
};

// Makes `folder` (created when missing) an installation. InstallError, naming the file or the
// registry store at fault, when a file, the script (not readable, not a valid behaviour) or the
// registry cannot be written; then nothing is left half made (see above).
Installation install(const std::string& folder, const InstallOptions& options);

// The path of the running program (/proc/self/exe); InstallError when it cannot be read.
std::string currentExecutablePath();

// Copies the program `from` to `to` with mode 0755 through a temporary file and a rename, so a
// copy that is running at `to` keeps running. InstallError on failure.
void copyExecutable(const std::string& from, const std::string& to);

}  // namespace zv::sim
