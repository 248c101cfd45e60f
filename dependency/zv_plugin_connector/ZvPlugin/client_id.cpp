/*
 * Finds the client id or makes one, and keeps it for the life of the process. connectorClientId
 * runs loadConnectorClientId once, which tries the registry, then the file, then a new GUID. Both
 * ways of writing the file start with writeTemporaryFile and differ in the last step:
 * createClientIdFile links the text in and yields to a file already there, while writeClientIdFile
 * renames over it.
 */
#include "client_id.h"

#include <filesystem>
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
  // A terminating NUL stored with the value would make 33 characters and fail the length test in
  // isValidClientId.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// A name beside `path` that no other writer picks: a fresh GUID (the id itself should the
// system give none).
std::u16string temporaryPathFor(const std::u16string& path, const std::string& clientId) {
  const std::string unique = newGuidString();
  return path + u"." + utf8ToWide(unique.empty() ? clientId : unique) + u".tmp";
}

bool writeTemporaryFile(const std::u16string& path, const std::string& clientId) {
  createDirectories(parentFolderOf(path));
  std::ofstream out(nativePath(path), std::ios::binary | std::ios::trunc);
  out << clientId;
  // Closing first flushes the buffer, so a failed write shows in fail(), as does a file that could
  // not be opened.
  out.close();
  return !out.fail();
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

std::optional<std::string> readClientIdLine(const std::u16string& path) {
  // No value means no file, an empty string a file that gave no text: loadConnectorClientId
  // creates the file in the first case and replaces it in the second.
  if (!fileExists(path)) return std::nullopt;
  std::ifstream in(nativePath(path), std::ios::binary);
  std::string line;
  for (char c; line.size() < kMaxClientIdLine && in.get(c) && c != '\n';) line += c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string createClientIdFile(const std::u16string& path, const std::string& clientId) {
  const std::u16string temporary = temporaryPathFor(path, clientId);
  std::error_code linkError;
  const bool written = writeTemporaryFile(temporary, clientId);
  // A hard link, unlike a rename, refuses an existing name: the first writer keeps the file.
  if (written) std::filesystem::create_hard_link(nativePath(temporary), nativePath(path), linkError);
  // After a successful link the text has two names, so removing the temporary one leaves `path`
  // intact. The separate error code keeps linkError for the test below.
  std::error_code ignored;
  std::filesystem::remove(nativePath(temporary), ignored);
  if (written && !linkError) return clientId;
  // Beaten by another writer (or unable to write): whatever the file holds now is the id.
  return readClientIdLine(path).value_or(clientId);
}

std::string loadConnectorClientId() {
  if (std::string id = fromRegistry(); isValidClientId(id)) return id;
  const std::u16string path = clientIdFilePath();
  const std::optional<std::string> line = readClientIdLine(path);
  if (line && isValidClientId(*line)) return *line;
  std::string id = newGuidString();
  if (id.empty()) return id;
  // createClientIdFile would yield to the unusable file because its name is taken, hence the
  // renaming writer here.
  if (line) {
    writeClientIdFile(path, id);  // a file with an unusable text is replaced
    return id;
  }
  const std::string stored = createClientIdFile(path, id);
  // Another writer's text is adopted only when it is valid; otherwise this process goes on with
  // its own id.
  return isValidClientId(stored) ? stored : id;
}

void writeClientIdFile(const std::u16string& path, const std::string& clientId) {
  const std::u16string temporary = temporaryPathFor(path, clientId);
  std::error_code error;
  // The temporary lies in the same folder, so the rename needs no copy between file systems.
  if (writeTemporaryFile(temporary, clientId)) std::filesystem::rename(nativePath(temporary), nativePath(path), error);
  std::filesystem::remove(nativePath(temporary), error);
}

const std::string& connectorClientId() {
  static const std::string id = loadConnectorClientId();
  return id;
}

}  // namespace Zv
