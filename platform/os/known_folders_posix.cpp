#include "known_folders.h"

#include <cstdlib>

namespace zv::os {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string localAppDataFolder() {
  std::string folder = environmentValue("LOCALAPPDATA");
  if (folder.empty()) folder = environmentValue("XDG_DATA_HOME");
  if (folder.empty()) {
    const std::string home = environmentValue("HOME");
    if (!home.empty()) folder = home + "/.local/share";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace zv::os
