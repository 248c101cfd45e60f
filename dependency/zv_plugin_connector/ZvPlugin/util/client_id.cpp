#include "util/client_id.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "util/file_utils.h"
#include "os/known_folders.h"
#include "os/registry.h"
#include "util/path_utils.h"
#include "util/string_utils.h"

namespace Zv {
namespace {

std::string fromRegistry() {
  const std::string key = std::string(zv::os::currentUserHive) + "\\Software\\Zo Rudeda\\Render";
  const auto value = zv::os::registry().readValue(key, "CID");
  if (!value || !std::holds_alternative<std::string>(*value)) return {};
  std::string text = std::get<std::string>(*value);
  if (!text.empty() && text.back() == '\0') text.pop_back();
  text.resize(std::min(text.size(), kMaxClientIdLine));
  return text;
}

// The file's first line, without its line break and a CR before it, read no further than
// kMaxClientIdLine bytes; none when the file cannot be opened for reading.
std::optional<std::string> readClientIdLine(const std::u16string& path) {
  if (!fileExists(path)) return std::nullopt;
  std::ifstream in(nativePath(path), std::ios::binary);
  std::string line;
  for (char c; line.size() < kMaxClientIdLine && in.get(c) && c != '\n';) line += c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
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
  out.close();
  return !out.fail();
}

// Creates `path` holding `clientId` unless a file is already there; true when this call created
// it. The text is written to a temporary file first and then linked in under `path`, so readers
// never see a partial file.
bool createClientIdFile(const std::u16string& path, const std::string& clientId) {
  const std::u16string temporary = temporaryPathFor(path, clientId);
  std::error_code linkError;
  const bool written = writeTemporaryFile(temporary, clientId);
  // A hard link, unlike a rename, refuses an existing name: the first writer keeps the file.
  if (written) std::filesystem::create_hard_link(nativePath(temporary), nativePath(path), linkError);
  std::error_code ignored;
  std::filesystem::remove(nativePath(temporary), ignored);
  return written && !linkError;
}

// Replaces whatever `path` holds with `clientId`: written beside it and renamed over it.
void writeClientIdFile(const std::u16string& path, const std::string& clientId) {
  const std::u16string temporary = temporaryPathFor(path, clientId);
  std::error_code error;
  if (writeTemporaryFile(temporary, clientId)) std::filesystem::rename(nativePath(temporary), nativePath(path), error);
  std::filesystem::remove(nativePath(temporary), error);
}

// The text the file holds now, or `ownId` when it holds none.
std::string storedIdOr(const std::u16string& path, std::string ownId) {
  std::optional<std::string> line = readClientIdLine(path);
  return line && !line->empty() ? std::move(*line) : std::move(ownId);
}

}  // namespace

std::u16string launcherDataFolder() {
  const std::u16string folder = utf8ToWide(zv::os::localAppDataFolder());
  return folder.empty() ? u"ru_zadireru" : joinPath(folder, u"ru_zadireru");
}

std::u16string clientIdFilePath() { return joinPath(launcherDataFolder(), u"cid.dat"); }

std::string loadOrCreateClientId(const std::u16string& path) {
  std::optional<std::string> line = readClientIdLine(path);
  if (line && !line->empty()) return std::move(*line);
  std::string id = newGuidString();
  if (id.empty()) return id;  // no GUID to be had: nothing to write, the next start tries again
  if (line) {
    writeClientIdFile(path, id);  // its first line is empty
  } else if (createClientIdFile(path, id)) {
    return id;
  }
  // Another writer came first, or nothing could be written, or two processes replaced an empty
  // file at once (reading back, all but the narrowest overlap agree on the last): the file wins.
  return storedIdOr(path, std::move(id));
}

std::string loadConnectorClientId() {
  if (std::string id = fromRegistry(); !id.empty()) return id;
  return loadOrCreateClientId(clientIdFilePath());
}

const std::string& connectorClientId() {
  static const std::string id = loadConnectorClientId();
  return id;
}

}  // namespace Zv
