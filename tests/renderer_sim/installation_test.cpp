// Making renderer installations: files, version and registry entry.
#include "installation.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "os/registry.h"
#include "os/whole_file.h"
#include "scoped_env.h"
#include "temp_dir.h"

using nlohmann::json;
using zv::sim::Hive;
using zv::sim::InstallOptions;

namespace {

const std::string uninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zo Rudeda";

std::optional<std::string> displayIcon(const std::string& registryFile, const std::string& hive) {
  const auto value = zv::os::FileRegistry(registryFile).readValue(hive + uninstallKey, "DisplayIcon");
  if (!value || !std::holds_alternative<std::string>(*value)) return std::nullopt;
  return std::get<std::string>(*value);
}

// Whole-file comparison in large reads: the program copied is tens of megabytes.
bool sameContent(const std::string& a, const std::string& b) {
  const auto first = zv::os::readWholeFile(a);
  return first && first == zv::os::readWholeFile(b);
}

bool isExecutable(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && (status.st_mode & 0777) == 0755;
}

// A temporary folder with a registry file of its own, and options that install the built program.
class Installation : public testing::Test {
 protected:
  Installation() { options.launcherSource = ZV_RENDERER_SIM_EXE; }

  zv::test::TempDir dir;
  zv::test::ScopedEnv registry{"ZV_REGISTRY_FILE", dir / "registry.json"};
  InstallOptions options;
};

}  // namespace

TEST_F(Installation, CreatesTheFilesTheRendererLinkChecksAndTheRegistryEntry) {
  const auto made = zv::sim::install(dir / "Zo Rudeda", options);

  EXPECT_EQ(made.folder, dir / "Zo Rudeda");
  EXPECT_EQ(made.launcherPath, dir / "Zo Rudeda/ru_zadireru.exe");
  EXPECT_TRUE(sameContent(made.launcherPath, ZV_RENDERER_SIM_EXE));
  EXPECT_TRUE(isExecutable(made.launcherPath));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Zo Rudeda/zv_view.exe"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Zo Rudeda/ve_zudeduz/Binaries/Win64/ve_zudeduz.exe"));
  EXPECT_EQ(zv::test::readFile(dir / "Zo Rudeda/config.ini"), "[Version]\nInstallerVersion=2.7.0.1\n");
  EXPECT_TRUE(made.scriptPath.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "Zo Rudeda/renderer_sim.json"));
  EXPECT_EQ(displayIcon(dir / "registry.json", "HKEY_CURRENT_USER"), made.launcherPath);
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
  EXPECT_EQ(json::parse(zv::test::readFile(made.scriptPath)),
            json({{"attachResponse", "cancel"}, {"record", dir / "record.json"}}));
}

TEST_F(Installation, RefusesAScriptTheStandInCouldNotFollow) {
  options.scriptPath = dir.write("script.json", R"({"ackMode": "never"})");
  EXPECT_THROW(zv::sim::install(dir / "r", options), zv::sim::InstallError);
  options.scriptPath = dir / "missing.json";
  EXPECT_THROW(zv::sim::install(dir / "r", options), zv::sim::InstallError);
}

TEST(InstallCommand, InstallsACopyOfItselfWithTheGivenOptions) {
  zv::test::TempDir dir;
  zv::test::ScopedEnv registry("ZV_REGISTRY_FILE", dir / "registry.json");
  const auto result = zv::test::runChild(
      {ZV_RENDERER_SIM_EXE, "install", dir / "r", "--version", "2.3.0", "--hive", "HKLM", "--record", dir / "rec.json"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, dir / "r/ru_zadireru.exe\n");
  EXPECT_TRUE(sameContent(dir / "r/ru_zadireru.exe", ZV_RENDERER_SIM_EXE));
  EXPECT_EQ(zv::test::readFile(dir / "r/config.ini"), "[Version]\nInstallerVersion=2.3.0\n");
  EXPECT_EQ(displayIcon(dir / "registry.json", "HKEY_LOCAL_MACHINE"), dir / "r/ru_zadireru.exe");
  EXPECT_EQ(json::parse(zv::test::readFile(dir / "r/renderer_sim.json")), json({{"record", dir / "rec.json"}}));

  EXPECT_EQ(zv::test::runChild({ZV_RENDERER_SIM_EXE, "install", dir / "s", "--hive", "HKCR"}).exitCode, 2);
}
