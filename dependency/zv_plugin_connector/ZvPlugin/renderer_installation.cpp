#include "renderer_installation.h"

#include <initializer_list>
#include <string>
#include <variant>

#include "file_utils.h"
#include "os/console.h"
#include "os/ini_file.h"
#include "os/registry.h"
#include "path_utils.h"
#include "string_utils.h"
#include "version_utils.h"
#include "zv_constants.h"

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

}  // namespace

std::u16string launcherPath(std::u16string_view folder) {
  return folder.empty() ? std::u16string() : pathBelow(folder, {u"ru_zadireru.exe"});
}

bool isCompleteInstallation(std::u16string_view folder) {
  return !folder.empty() && fileExists(pathBelow(folder, {u"ru_zadireru.exe"})) &&
         fileExists(pathBelow(folder, {u"zv_view.exe"})) &&
         fileExists(pathBelow(folder, {u"ve_zudeduz", u"Binaries", u"Win64", u"ve_zudeduz.exe"}));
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
  const std::u16string folder = findRendererFolder();
  if (folder.empty()) return {};
  const std::string path = toUtf8(pathBelow(folder, {u"config.ini"}));
  return utf8ToWide(zv::os::readPrivateProfileString(path, "Version", "InstallerVersion", ""));
}

bool isInstalledVersionSupported() {
  const std::u16string version = readInstallerVersion();
  zv::os::consoleOut(toUtf8(version));
  return !version.empty() && compareVersions(version, lastUnsupportedVersion) > 0;
}

}  // namespace Zv
