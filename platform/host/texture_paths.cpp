#include "texture_paths.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "host_file_ops.h"
#include "host_utf8.h"

namespace cinema {

namespace {

// Characters no file name on the host's platforms can hold (separators aside).
bool isForbidden(unsigned char c) { return c < 32 || c == 127 || std::strchr(":*?\"<>|", c) != nullptr; }

bool holdsForbidden(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return isForbidden(static_cast<unsigned char>(c)); });
}

// The document's folder, its "tex" folder, the suggested folder and the texture locations, in
// the order the host searches them; empty ones left out.
std::vector<Filename> searchFolders(const Filename& documentFolder, const Filename& suggestedFolder) {
  std::vector<Filename> folders;
  if (documentFolder.IsPopulated()) {
    folders.push_back(documentFolder);
    folders.push_back(documentFolder + Filename(String("tex")));
  }
  if (suggestedFolder.IsPopulated()) folders.push_back(suggestedFolder);
  for (const Filename& location : textureLocations().folders()) {
    if (location.IsPopulated()) folders.push_back(location);
  }
  return folders;
}

std::optional<Filename> findIn(const std::vector<Filename>& folders, const std::string& relative) {
  for (const Filename& folder : folders) {
    const Filename candidate = folder + Filename(stringOf(relative));
    if (GeFExist(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Filename> resolveTexturePath(const Filename& name, const Filename& documentFolder,
                                           const Filename& suggestedFolder) {
  std::string path = utf8Of(name.GetString());
  // A NUL would cut the name short in every call to the system, so it finds another file.
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  std::replace(path.begin(), path.end(), '\\', '/');
  const size_t slash = path.find_last_of('/');
  const std::string bare = slash == std::string::npos ? path : path.substr(slash + 1);
  if (bare.empty() || holdsForbidden(bare)) return std::nullopt;

  const bool absolute = path.front() == '/';
  if (absolute && GeFExist(Filename(stringOf(path)))) return Filename(stringOf(path));
  const std::vector<Filename> folders = searchFolders(documentFolder, suggestedFolder);
  if (!absolute && !holdsForbidden(path)) {
    if (auto found = findIn(folders, path)) return found;
    if (slash == std::string::npos) return std::nullopt;  // the bare name was just searched
  }
  return findIn(folders, bare);
}

void TextureLocations::set(std::vector<Filename> folders) {
  const std::lock_guard lock(mutex_);
  folders_ = std::move(folders);
}

std::vector<Filename> TextureLocations::folders() const {
  const std::lock_guard lock(mutex_);
  return folders_;
}

void TextureLocations::clear() { set({}); }

TextureLocations& textureLocations() {
  static TextureLocations locations;
  return locations;
}

}  // namespace cinema
