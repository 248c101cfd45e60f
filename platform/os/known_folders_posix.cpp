/*
 * Both folders come from environment lookups in which an unset variable and an empty one look the
 * same, so either moves on to the next fallback.
 */
#include "known_folders.h"

#include <stdlib.h>

#include <cstdlib>
#include <vector>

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

std::string makeTemporaryFolder(const std::string& prefix) {
  std::string parent = environmentValue("TMPDIR");
  if (parent.empty()) parent = "/tmp";
  const std::string pattern = parent + '/' + prefix + "XXXXXX";
  // mkdtemp writes the unique ending over the six X's in place, so it needs a writable,
  // NUL-terminated copy; with TMPDIR unset, prefix "run-" gives "/tmp/run-XXXXXX".
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  return mkdtemp(path.data()) ? std::string(path.data()) : std::string();
}

}  // namespace zv::os
