#include "installation.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "os/code_page.h"
#include "os/registry.h"
#include "os/whole_file.h"
#include "scripted_behaviour.h"
#include "zv_constants.h"

namespace zv::sim {

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& content) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) throw InstallError("cannot write " + path.string());
}

// The script to install: the given one, checked, with the record path set when one is given.
nlohmann::json installedScript(const InstallOptions& options) {
  nlohmann::json script = nlohmann::json::object();
  if (!options.scriptPath.empty()) {
    const auto text = os::readWholeFile(options.scriptPath);
    if (!text) throw InstallError("cannot read " + options.scriptPath);
    script = nlohmann::json::parse(*text, nullptr, false);
    try {
      parseBehaviour(script);
    } catch (const ScriptError& error) {
      throw InstallError(options.scriptPath + ": " + error.what());
    }
  }
  if (!options.recordPath.empty()) script["record"] = fs::absolute(options.recordPath).string();
  return script;
}

std::string hiveName(Hive hive) {
  return std::string(hive == Hive::CurrentUser ? os::currentUserHive : os::localMachineHive);
}

}  // namespace

std::string currentExecutablePath() {
  std::error_code error;
  const fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) throw InstallError("cannot find the running program: " + error.message());
  return path.string();
}

void copyExecutable(const std::string& from, const std::string& to) {
  const std::string temporary = to + ".tmp-" + std::to_string(::getpid());
  std::error_code error;
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, error);
  if (!error) fs::permissions(temporary, fs::perms(0755), error);
  if (!error) fs::rename(temporary, to, error);
  if (error) {
    fs::remove(temporary, error);
    throw InstallError("cannot copy " + from + " to " + to);
  }
}

Installation install(const std::string& folder, const InstallOptions& options) {
  Installation result;
  const fs::path root = fs::absolute(folder).lexically_normal();
  std::error_code error;
  fs::create_directories(root, error);
  if (!fs::is_directory(root)) throw InstallError("cannot create " + root.string());
  result.folder = root.string();

  result.launcherPath = (root / launcherFileName).string();
  copyExecutable(options.launcherSource.empty() ? currentExecutablePath() : options.launcherSource,
                 result.launcherPath);
  writeFile(root / "zv_view.exe", "zv-renderer-sim placeholder\n");
  writeFile(root / "ve_zudeduz" / "Binaries" / "Win64" / "ve_zudeduz.exe", "zv-renderer-sim placeholder\n");
  result.configPath = (root / "config.ini").string();
  writeFile(result.configPath, "[Version]\nInstallerVersion=" + options.version + "\n");

  if (!options.scriptPath.empty() || !options.recordPath.empty()) {
    result.scriptPath = (root / scriptFileName).string();
    writeFile(result.scriptPath, installedScript(options).dump(2) + "\n");
  }

  result.registryKey = hiveName(options.hive) + "\\" + os::wideToMultiByte(Zv::rendererUninstallKey);
  if (!os::registry().writeValue(result.registryKey, "DisplayIcon", result.launcherPath))
    throw InstallError("cannot write the registry value " + result.registryKey + "\\DisplayIcon");
  return result;
}

}  // namespace zv::sim
