// Environment values and the user's folders.
#pragma once

#include <string>

namespace zv::os {

// The value of an environment variable (UTF-8); empty when it is unset.
std::string environmentValue(const char* name);

// The user's local application data folder (UTF-8, no trailing separator, except that of a
// Windows drive's root): LOCALAPPDATA when set, else on Linux XDG_DATA_HOME, else
// $HOME/.local/share, and on Windows the system's known folder for it (FOLDERID_LocalAppData).
// Empty when none of them can be determined.
std::string localAppDataFolder();

// Creates a new, empty folder of the caller's own in the user's temporary folder (TMPDIR, else
// /tmp; on Windows the system's, GetTempPathW), its name `prefix` and a unique ending; its path
// (UTF-8), or empty when it cannot be made.
std::string makeTemporaryFolder(const std::string& prefix);

}  // namespace zv::os
