// Environment values and the user's folders.
#pragma once

#include <string>

namespace zv::os {

// The value of an environment variable; empty when it is unset.
std::string environmentValue(const char* name);

// The user's local application data folder (UTF-8, no trailing separator): LOCALAPPDATA when set,
// else XDG_DATA_HOME, else $HOME/.local/share. Empty when none of them can be determined.
std::string localAppDataFolder();

// Creates a new, empty folder of the caller's own in the user's temporary folder (TMPDIR, else
// /tmp), its name `prefix` and a unique ending; its path (UTF-8), or empty when it cannot be made.
std::string makeTemporaryFolder(const std::string& prefix);

}  // namespace zv::os
