#include "link/renderer_installation.h"

#include <initializer_list>
#include <string>
#include <variant>

#include "util/file_utils.h"
#include "os/console.h"
#include "os/ini_file.h"
#include "os/registry.h"
#include "util/path_utils.h"
#include "util/string_utils.h"
#include "util/version_utils.h"
#include "util/zv_constants.h"

namespace Zv {
namespace {

// The error numbers the registry reports on Windows for the two failures the store can show; the
// console texts carry them so reports read the same on both systems.
constexpr int registryValueMissing = 2;  // ERROR_FILE_NOT_FOUND
constexpr int registryValueNotText = 13;  // ERROR_INVALID_DATA

// Versions up to this one do not understand the launcher's parameters.
constexpr std::u16string_view lastUnsupportedVersion = u"1.7.1";

std::u16string pathBelow(std::u16string_view folder, std::initializer_list<std::u16string_view> parts) {
  std::u16string path(folder);
  for (const auto part : parts) path = joinPath(path, part);
  return path;
}

// The config.ini of the registered installation; empty when no folder is registered.
std::u16string installerVersionFile() {
  const std::u16string folder = findRendererFolder();
  return folder.empty() ? std::u16string() : pathBelow(folder, {u"config.ini"});
}

}  // namespace

std::u16string launcherPath(std::u16string_view folder) {
  return folder.empty() ? std::u16string() : pathBelow(folder, {u"ru_zadireru.exe"});
}

bool isCompleteInstallation(std::u16string_view folder) {
  return !folder.empty() && missingInstallationFile(folder).empty();
}

std::u16string missingInstallationFile(std::u16string_view folder) {
  for (const std::u16string& file : {pathBelow(folder, {u"ru_zadireru.exe"}), pathBelow(folder, {u"zv_view.exe"}),
                                     pathBelow(folder, {u"ve_zudeduz", u"Binaries", u"Win64", u"ve_zudeduz.exe"})}) {
    if (!fileExists(file)) return file;
  }
  return {};
}

std::u16string displayIconFolder(std::u16string_view displayIcon, char16_t separator) {
  const size_t last = displayIcon.rfind(separator);
  return std::u16string(last == std::u16string_view::npos ? displayIcon : displayIcon.substr(0, last));
}

std::u16string readDisplayIconFolder(std::string_view hive) {
  const std::string keyPath = std::string(hive) + "\\" + toUtf8(rendererUninstallKey);
  auto& store = zv::os::registry();
  if (!store.keyExists(keyPath)) return {};
  const auto value = store.readValue(keyPath, "DisplayIcon");
  if (!value) {
    zv::os::consoleErr("Unable to query size of registry value, error code: " + std::to_string(registryValueMissing));
    return {};
  }
  const auto* text = std::get_if<std::string>(&*value);
  if (!text) {
    zv::os::consoleErr("Unable to query registry value of 'DisplayIcon', error code: " +
                       std::to_string(registryValueNotText));
    return {};
  }
  return displayIconFolder(utf8ToWide(*text));
}

std::u16string findRendererFolder() {
  std::u16string folder = readDisplayIconFolder(zv::os::currentUserHive);
  if (folder.empty()) folder = readDisplayIconFolder(zv::os::localMachineHive);
  return folder;
}

std::u16string readInstallerVersion() {
  // Without a registered folder there is no file to read: a bare "config.ini" would be looked up
  // at the root of the file system.
  const std::u16string file = installerVersionFile();
  if (file.empty()) return {};
  return utf8ToWide(zv::os::readPrivateProfileString(toUtf8(file), "Version", "InstallerVersion", ""));
}

bool isInstalledVersionSupported() {
  const std::u16string version = readInstallerVersion();
  zv::os::consoleOut(toUtf8(version));
  return !version.empty() && compareVersions(version, lastUnsupportedVersion) > 0;
}

std::string unregisteredRendererText() {
  const std::string key = "\\" + toUtf8(rendererUninstallKey);
  return "no text value DisplayIcon under " + std::string(zv::os::currentUserHive) + key + " or " +
         std::string(zv::os::localMachineHive) + key + " in " + zv::os::registry().describe();
}

std::string unsupportedVersionText() {
  const std::u16string file = installerVersionFile();
  if (file.empty()) return "no installation folder is registered, so there is no config.ini to read";
  const std::string path = toUtf8(file);
  if (!fileExists(file)) return "there is no " + path;
  const std::u16string version = readInstallerVersion();
  if (version.empty()) return path + " has no InstallerVersion in its section [Version]";
  return "the version " + toUtf8(version) + " in " + path + " is not above " + toUtf8(lastUnsupportedVersion);
}

}  // namespace Zv
