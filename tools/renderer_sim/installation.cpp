/*
 * Builds an installation in a staging folder, moves it to its destination and then records the
 * launcher's path in the registry. install finds out beforehand which folders are missing, so that
 * on an exception it can remove what was new and leave an existing destination folder standing.
 * installInto runs the steps in between, and the staging folder cleans up after itself however
 * they end. Failures of single file operations are turned into InstallError with the path
 * concerned.
 */
#include "installation.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "os/code_page.h"
#include "os/registry.h"
#include "os/whole_file.h"
#include "scripted_behaviour.h"
#include "util/zv_constants.h"

namespace zv::sim {

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& content) {
  std::error_code error;
  // A failure here needs no check of its own: the file then cannot be opened, and the test after
  // the close reports it.
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing before the test flushes the buffer, so a write that fails late, as on a full disk, is
  // noticed.
  out.close();
  if (!out) throw InstallError("cannot write " + path.string());
}

// The script to install: the given one, checked, with the record path set when one is given.
nlohmann::json installedScript(const InstallOptions& options) {
  nlohmann::json script = nlohmann::json::object();
  if (!options.scriptPath.empty()) {
    const auto text = os::readWholeFile(options.scriptPath);
    if (!text) throw InstallError("cannot read " + options.scriptPath);
    // With exceptions turned off, malformed JSON gives a discarded value instead of throwing; it
    // goes through parseBehaviour like any other script.
    script = nlohmann::json::parse(*text, nullptr, false);
    try {
      parseBehaviour(script);
    } catch (const ScriptError& error) {
      throw InstallError(options.scriptPath + ": " + error.what());
    }
  }
  // The path is made absolute because the launcher may later be started in another working
  // directory.
  if (!options.recordPath.empty()) script["record"] = fs::absolute(options.recordPath).string();
  return script;
}

std::string hiveName(Hive hive) {
  return std::string(hive == Hive::CurrentUser ? os::currentUserHive : os::localMachineHive);
}

// A folder beside the installation in which its files are made, so a failure leaves nothing half
// made where the plug-in looks; removed with whatever is left in it.
class StagingFolder {
 public:
  explicit StagingFolder(const fs::path& root)
      : path_(root.parent_path() / ("." + root.filename().string() + ".installing-" + std::to_string(::getpid()))) {
    std::error_code error;
    // A folder of the same name can be left from an earlier process with this id; its files must
    // not be moved along with the new ones.
    fs::remove_all(path_, error);
    fs::create_directories(path_, error);
    if (error) throw InstallError("cannot create " + path_.string() + ": " + error.message());
  }
  ~StagingFolder() {
    std::error_code ignored;
    // After the whole folder has been renamed to the root, nothing is left at this path and the
    // removal does nothing.
    fs::remove_all(path_, ignored);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The outermost of `root` and its parent folders that does not exist yet; empty when `root` exists.
fs::path firstMissingFolder(const fs::path& root) {
  std::error_code error;
  fs::path missing;
  // When only /a exists, /a/b/c is missing, then /a/b, and the walk stops at /a with /a/b as the
  // result. Removing that one folder undoes the whole chain.
  for (fs::path folder = root; fs::status(folder, error).type() == fs::file_type::not_found;
       folder = folder.parent_path()) {
    missing = folder;
  }
  return missing;
}

// Writes the installation's files into `into`.
void writeFiles(const fs::path& into, const InstallOptions& options) {
  copyExecutable(options.launcherSource.empty() ? currentExecutablePath() : options.launcherSource,
                 (into / launcherFileName).string());
  writeFile(into / "zv_view.exe", "zv-renderer-sim placeholder\n");
  writeFile(into / "ve_zudeduz" / "Binaries" / "Win64" / "ve_zudeduz.exe", "zv-renderer-sim placeholder\n");
  writeFile(into / "config.ini", "[Version]\nInstallerVersion=" + options.version + "\n");
  if (!options.scriptPath.empty() || !options.recordPath.empty()) {
    writeFile(into / scriptFileName, installedScript(options).dump(2) + "\n");
  }
}

// Moves the staged files to `root`: the whole folder when `root` is new, else file by file, each
// replacing its old copy at once (a launcher running from there keeps running).
void moveIntoPlace(const fs::path& staged, const fs::path& root) {
  std::error_code error;
  // A new root appears in one rename, complete. An existing one is merged into, which keeps its
  // other files.
  if (!fs::exists(root, error)) {
    fs::rename(staged, root, error);
    if (error) throw InstallError("cannot move " + staged.string() + " to " + root.string() + ": " + error.message());
    return;
  }
  for (const auto& entry : fs::recursive_directory_iterator(staged)) {
    if (!entry.is_regular_file()) continue;
    const fs::path target = root / fs::relative(entry.path(), staged);
    // An error here is overwritten by the rename, which fails in turn when the target's folder is
    // missing.
    fs::create_directories(target.parent_path(), error);
    fs::rename(entry.path(), target, error);
    if (error) {
      throw InstallError("cannot move " + entry.path().string() + " to " + target.string() + ": " + error.message());
    }
  }
}

Installation installInto(const fs::path& root, const InstallOptions& options) {
  std::error_code error;
  if (fs::exists(root, error) && !fs::is_directory(root, error)) throw InstallError(root.string() + " is not a folder");
  fs::create_directories(root.parent_path(), error);
  if (!fs::is_directory(root.parent_path())) throw InstallError("cannot create " + root.parent_path().string());
  {
    const StagingFolder staging(root);
    writeFiles(staging.path(), options);
    moveIntoPlace(staging.path(), root);
  }
  Installation made;
  made.folder = root.string();
  made.launcherPath = (root / launcherFileName).string();
  made.configPath = (root / "config.ini").string();
  if (!options.scriptPath.empty() || !options.recordPath.empty()) made.scriptPath = (root / scriptFileName).string();
  made.registryKey = hiveName(options.hive) + "\\" + os::wideToMultiByte(Zv::rendererUninstallKey);
  // Written last, so that the registry does not point to a launcher that is not yet in place.
  if (!os::registry().writeValue(made.registryKey, "DisplayIcon", made.launcherPath)) {
    throw InstallError("cannot write the value DisplayIcon under " + made.registryKey + " in " +
                       os::registry().describe());
  }
  return made;
}

}  // namespace

std::string currentExecutablePath() {
  std::error_code error;
  const fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) throw InstallError("cannot find the running program: " + error.message());
  return path.string();
}

void copyExecutable(const std::string& from, const std::string& to) {
  // The temporary name is in the same folder as the target, so the final rename replaces the
  // target in one step. The mode is set before that, so the program never appears there without
  // its execute permission.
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
  fs::path root = fs::absolute(folder).lexically_normal();
  // A path that ends in a slash has an empty file name, and the staging folder's name is built
  // from the file name.
  if (!root.has_filename()) root = root.parent_path();  // "DIR/" names DIR
  // This must be asked before installInto creates anything; afterwards the folders would exist and
  // the clean-up would not know them as new.
  const fs::path created = firstMissingFolder(root);
  try {
    return installInto(root, options);
  } catch (...) {
    std::error_code ignored;
    // Empty means the root was there before, and then it is not removed.
    if (!created.empty()) fs::remove_all(created, ignored);
    throw;
  }
}

}  // namespace zv::sim
