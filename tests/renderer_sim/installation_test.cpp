// Making renderer installations: files, version and registry entry.
#include "installation.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "child_process.h"
#include "os/registry.h"
#include "os/whole_file.h"
#include "scoped_env.h"
#include "temp_dir.h"

using nlohmann::json;
using zv::sim::Hive;
using zv::sim::InstallOptions;

namespace {

// Starts with a backslash because it is appended directly to the hive's name, such as
// "HKEY_CURRENT_USER".
const std::string uninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zo Rudeda";

// Gives nothing both for a missing value and for one that is not text, so a test that expects
// nullopt shows only that the hive has no text there.
std::optional<std::string> displayIcon(const std::string& registryFile, const std::string& hive) {
  const auto value = zv::os::FileRegistry(registryFile).readValue(hive + uninstallKey, "DisplayIcon");
  if (!value || !std::holds_alternative<std::string>(*value)) return std::nullopt;
  return std::get<std::string>(*value);
}

// Whole-file comparison in large reads: the program copied is tens of megabytes.
bool sameContent(const std::string& a, const std::string& b) {
  const auto first = zv::os::readWholeFile(a);
  // Without the check of the first read, two files that both cannot be read would compare as
  // equal.
  return first && first == zv::os::readWholeFile(b);
}

bool isExecutable(const std::string& path) {
  struct stat status {};
  // The mask drops the file type, so a regular file's 0100755 compares as 0755. The match is
  // exact: 0700 would fail although its owner can run it.
  return ::stat(path.c_str(), &status) == 0 && (status.st_mode & 0777) == 0755;
}

// A temporary folder with a registry file of its own, and options that install the built program.
class Installation : public testing::Test {
 protected:
  Installation() { options.launcherSource = ZV_RENDERER_SIM_EXE; }

  // Declared before the variable that points into it: the folder must exist when the path is
  // built, and since members are destroyed in reverse order, the environment is restored before
  // the folder goes.
  zv::test::TempDir dir;
  zv::test::ScopedEnv registry{"ZV_REGISTRY_FILE", dir / "registry.json"};
  InstallOptions options;
};

}  // namespace

TEST_F(Installation, CreatesTheFilesTheRendererLinkChecksAndTheRegistryEntry) {
  // The blank in the folder's name must survive in the paths returned and in the registry value.
  const auto made = zv::sim::install(dir / "Zo Rudeda", options);

  EXPECT_EQ(made.folder, dir / "Zo Rudeda");
  EXPECT_EQ(made.launcherPath, dir / "Zo Rudeda/ru_zadireru.exe");
  EXPECT_TRUE(sameContent(made.launcherPath, ZV_RENDERER_SIM_EXE));
  EXPECT_TRUE(isExecutable(made.launcherPath));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Zo Rudeda/zv_view.exe"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Zo Rudeda/ve_zudeduz/Binaries/Win64/ve_zudeduz.exe"));
  EXPECT_EQ(zv::test::readFile(dir / "Zo Rudeda/config.ini"), "[Version]\nInstallerVersion=2.7.0.1\n");
  // With neither a script nor a record path in the options, no script file is made and its path
  // stays empty.
  EXPECT_TRUE(made.scriptPath.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "Zo Rudeda/renderer_sim.json"));
  EXPECT_EQ(displayIcon(dir / "registry.json", "HKEY_CURRENT_USER"), made.launcherPath);
  // The other hive is checked too, since an entry written to both would pass the line above.
  EXPECT_EQ(displayIcon(dir / "registry.json", "HKEY_LOCAL_MACHINE"), std::nullopt);
}

TEST_F(Installation, WritesTheChosenVersionAndHive) {
  options.version = "1.7.1";
  options.hive = Hive::LocalMachine;

  const auto made = zv::sim::install(dir / "r", options);

  EXPECT_EQ(zv::test::readFile(made.configPath), "[Version]\nInstallerVersion=1.7.1\n");
  EXPECT_EQ(displayIcon(dir / "registry.json", "HKEY_LOCAL_MACHINE"), made.launcherPath);
  EXPECT_EQ(displayIcon(dir / "registry.json", "HKEY_CURRENT_USER"), std::nullopt);
}

TEST_F(Installation, InstallsTheScriptWithAnAbsoluteRecordPath) {
  options.scriptPath = dir.write("script.json", R"({"attachResponse": "cancel"})");
  options.recordPath = dir / "record.json";

  const auto made = zv::sim::install(dir / "r", options);

  EXPECT_EQ(made.scriptPath, dir / "r/renderer_sim.json");
  // The record path is merged into the installed copy of the script under "record". Comparing
  // parsed JSON leaves key order and spacing free, but an extra key would fail.
  EXPECT_EQ(json::parse(zv::test::readFile(made.scriptPath)),
            json({{"attachResponse", "cancel"}, {"record", dir / "record.json"}}));
}

namespace {

// Lists direct children only, by name; a set makes the comparison independent of the order in
// which the folder is read.
std::set<std::string> entriesOf(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

}  // namespace

// Whatever fails, nothing half made is left where the plug-in looks: not the folder, not its
// missing parents, not the folder the files were made in.
TEST(FailedInstallation, LeavesNothingBehindAndNamesTheCause) {
  struct Case {
    const char* name;
    // Receives options that would otherwise install and breaks one thing, either an option or a
    // file among the inputs, so the error can have only that cause.
    std::function<void(const zv::test::TempDir& inputs, InstallOptions& options)> spoil;
    std::string cause;  // in the error; "<in>" is the inputs' folder
  };
  const Case cases[] = {
      {"a script the stand-in could not follow",
       [](const auto& inputs, auto& options) {
         // This is well-formed JSON with a value that is not accepted, so the script must be
         // checked for meaning and not just parsed.
         options.scriptPath = inputs.write("s.json", R"({"ackMode": "never"})");
       },
       "<in>/s.json: "},
      {"a missing script", [](const auto& inputs, auto& options) { options.scriptPath = inputs / "missing.json"; },
       "cannot read <in>/missing.json"},
      {"a launcher that cannot be copied",
       [](const auto& inputs, auto& options) { options.launcherSource = inputs / "no-program"; },
       "cannot copy <in>/no-program to "},
      {"a registry file that cannot be parsed", [](const auto& inputs, auto&) { inputs.write("registry.json", "{"); },
       " in the registry file <in>/registry.json, which cannot be parsed ("},
  };
  for (const auto& c : cases) {
    zv::test::TempDir inputs;
    // Kept apart from the inputs, so that the scripts and registry file made there do not appear
    // in the listing that must be empty at the end.
    zv::test::TempDir parent;
    zv::test::ScopedEnv registry("ZV_REGISTRY_FILE", inputs / "registry.json");
    InstallOptions options;
    options.launcherSource = ZV_RENDERER_SIM_EXE;
    c.spoil(inputs, options);
    try {
      // Neither "new" nor "new/parent" exists, so an installer that makes them has to take both
      // away again.
      zv::sim::install(parent / "new/parent/r", options);
      // Reached only when nothing was thrown. The loop goes on, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": installed";
    } catch (const zv::sim::InstallError& error) {
      // The inputs' folder has a new name for each case, so it is filled in here. The cause is
      // then looked for anywhere in the message, as some messages have further text around it.
      const std::string cause = std::regex_replace(c.cause, std::regex("<in>"), inputs.str());
      EXPECT_NE(std::string(error.what()).find(cause), std::string::npos) << c.name << ": " << error.what();
    }
    EXPECT_EQ(entriesOf(parent.path()), std::set<std::string>{}) << c.name;
  }
}

TEST_F(Installation, ReinstallingReplacesItsFilesKeepsOthersAndSurvivesAFailedAttempt) {
  options.version = "2.0";
  zv::sim::install(dir / "r", options);
  dir.write("r/notes.txt", "mine");
  options.version = "2.5";
  // The trailing slash must make no difference: the folder comes back as "r", and the file that
  // the installer did not make is still there.
  const auto made = zv::sim::install(dir / "r/", options);
  EXPECT_EQ(made.folder, dir / "r");
  EXPECT_EQ(zv::test::readFile(dir / "r/config.ini"), "[Version]\nInstallerVersion=2.5\n");
  EXPECT_EQ(zv::test::readFile(dir / "r/notes.txt"), "mine");

  // Version and script change together. If config.ini were written in place before the script was
  // read, it would say 3.0 after the failure instead of 2.5.
  options.version = "3.0";
  options.scriptPath = dir / "missing.json";
  EXPECT_THROW(zv::sim::install(dir / "r", options), zv::sim::InstallError);
  EXPECT_EQ(zv::test::readFile(dir / "r/config.ini"), "[Version]\nInstallerVersion=2.5\n");
  EXPECT_EQ(entriesOf(dir / "r"), (std::set<std::string>{"config.ini", "notes.txt", "ru_zadireru.exe", "ve_zudeduz",
                                                          "zv_view.exe"}));
  // A working folder left beside "r" by any of the three attempts would show up here. The
  // registry's lock file is expected to stay.
  EXPECT_EQ(entriesOf(dir.path()), (std::set<std::string>{"r", "registry.json", "registry.json.lock"}));
}

TEST(InstallCommand, InstallsACopyOfItselfWithTheGivenOptions) {
  zv::test::TempDir dir;
  zv::test::ScopedEnv registry("ZV_REGISTRY_FILE", dir / "registry.json");
  // No launcher source is given, so the program has to copy itself. The child inherits the
  // registry variable, which keeps its entry in the test's own file.
  const auto result = zv::test::runChild(
      {ZV_RENDERER_SIM_EXE, "install", dir / "r", "--version", "2.3.0", "--hive", "HKLM", "--record", dir / "rec.json"});
  EXPECT_EQ(result.exitCode, 0);
  // The output is the launcher's path and a newline, nothing more, so a caller can take the path
  // straight from it.
  EXPECT_EQ(result.output, dir / "r/ru_zadireru.exe\n");
  EXPECT_TRUE(sameContent(dir / "r/ru_zadireru.exe", ZV_RENDERER_SIM_EXE));
  EXPECT_EQ(zv::test::readFile(dir / "r/config.ini"), "[Version]\nInstallerVersion=2.3.0\n");
  EXPECT_EQ(displayIcon(dir / "registry.json", "HKEY_LOCAL_MACHINE"), dir / "r/ru_zadireru.exe");
  // A record path without a script still produces a script file, holding only that path.
  EXPECT_EQ(json::parse(zv::test::readFile(dir / "r/renderer_sim.json")), json({{"record", dir / "rec.json"}}));

  EXPECT_EQ(zv::test::runChild({ZV_RENDERER_SIM_EXE, "install", dir / "s", "--hive", "HKCR"}).exitCode, 2);
}

TEST(InstallCommand, AFailureNamesItsCauseAndLeavesNoFolder) {
  zv::test::TempDir dir;
  zv::test::ScopedEnv registry("ZV_REGISTRY_FILE", dir / "registry.json");
  const auto result = zv::test::runChild({ZV_RENDERER_SIM_EXE, "install", dir / "r", "--script", dir / "none.json"},
                                         zv::test::ChildErrors::InOutput);
  EXPECT_EQ(result.exitCode, 1);
  // The whole output is compared: one line with the cause and no usage after it, because the
  // command line itself was in order.
  EXPECT_EQ(result.output, "zv-renderer-sim: cannot read " + dir / "none.json" + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "r"));
}
