// A renderer installation in a temporary folder, found through an in-memory registry that is
// installed as the process's registry for the lifetime of the object.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "os/registry.h"
#include "util/string_utils.h"
#include "temp_dir.h"
#include "util/zv_constants.h"

namespace zv::test {

class FakeInstallation {
 public:
  FakeInstallation() { zv::os::setRegistry(&registry_); }
  ~FakeInstallation() { zv::os::setRegistry(nullptr); }
  FakeInstallation(const FakeInstallation&) = delete;
  FakeInstallation& operator=(const FakeInstallation&) = delete;

  // Program files, version file and registry entry of a supported installation. Its launcher is
  // a plain file, which cannot be started.
  void installComplete(const std::string& version = "2.4.1") {
    writeProgramFiles();
    writeVersion(version);
    registerUnder(zv::os::currentUserHive);
  }

  void writeProgramFiles() {
    dir_.write("ru_zadireru.exe", "launcher");
    dir_.write("zv_view.exe", "viewer");
    dir_.write("ve_zudeduz/Binaries/Win64/ve_zudeduz.exe", "engine");
  }

  // The launcher becomes the connector's test child, which records how it was started in
  // "launched-with.txt" in its working folder.
  void installRunnableLauncher() {
    std::filesystem::copy_file(ZV_CONNECTOR_CHILD_PATH, dir_ / "ru_zadireru.exe",
                               std::filesystem::copy_options::overwrite_existing);
  }

  void writeVersion(const std::string& version) {
    dir_.write("config.ini", "[Version]\r\nInstallerVersion=" + version + "\r\n");
  }

  // The uninstall entry whose "DisplayIcon" names the launcher inside the folder.
  void registerUnder(std::string_view hive) { registerDisplayIcon(hive, dir_ / "ru_zadireru.exe"); }

  void registerDisplayIcon(std::string_view hive, const std::string& displayIcon) {
    registry_.writeValue(uninstallKey(hive), "DisplayIcon", displayIcon);
  }

  static std::string uninstallKey(std::string_view hive) {
    return std::string(hive) + "\\" + Zv::toUtf8(Zv::rendererUninstallKey);
  }

  std::string folder() const { return dir_.str(); }
  std::u16string wideFolder() const { return Zv::utf8ToWide(dir_.str()); }
  const TempDir& dir() const { return dir_; }
  zv::os::MemoryRegistry& registry() { return registry_; }

 private:
  TempDir dir_;
  zv::os::MemoryRegistry registry_;
};

}  // namespace zv::test
