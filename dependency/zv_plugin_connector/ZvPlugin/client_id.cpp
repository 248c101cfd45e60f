#include "client_id.h"

#include <fstream>

#include "file_utils.h"
#include "os/known_folders.h"
#include "os/registry.h"
#include "path_utils.h"
#include "string_utils.h"

namespace Zv {
namespace {

std::string fromRegistry() {
  const std::string key = std::string(zv::os::currentUserHive) + "\\Software\\Zo Rudeda\\Render";
  const auto value = zv::os::registry().readValue(key, "CID");
  if (!value || !std::holds_alternative<std::string>(*value)) return {};
  std::string text = std::get<std::string>(*value);
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::string fromFile() {
  std::ifstream in(nativePath(clientIdFilePath()), std::ios::binary);
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::u16string launcherDataFolder() {
  const std::u16string folder = utf8ToWide(zv::os::localAppDataFolder());
  return folder.empty() ? u"ru_zadireru" : joinPath(folder, u"ru_zadireru");
}

std::u16string clientIdFilePath() { return joinPath(launcherDataFolder(), u"cid.dat"); }

bool isValidClientId(const std::string& text) {
  return text.size() == 32 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

std::string loadConnectorClientId() {
  if (std::string id = fromRegistry(); isValidClientId(id)) return id;
  if (std::string id = fromFile(); isValidClientId(id)) return id;
  std::string id = newGuidString();
  if (!id.empty()) writeClientIdFile(clientIdFilePath(), id);
  return id;
}

void writeClientIdFile(const std::u16string& path, const std::string& clientId) {
  createDirectories(launcherDataFolder());
  std::ofstream(nativePath(path), std::ios::binary | std::ios::trunc) << clientId;
}

const std::string& connectorClientId() {
  static const std::string id = loadConnectorClientId();
  return id;
}

}  // namespace Zv
