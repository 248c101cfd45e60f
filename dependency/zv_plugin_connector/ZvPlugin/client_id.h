// The connector's client id: 32 upper-case hexadecimal digits that identify this installation,
// shared with the renderer's launcher through a registry value and a small file.
//
// Sources, in order: the string value "CID" under HKEY_CURRENT_USER\Software\Zo Rudeda\Render,
// the first line of `clientIdFilePath()`, a new GUID (then written to that file). A text from
// the registry or the file is taken only when it is exactly 32 upper-case hexadecimal digits;
// anything else is passed over. The registry is only read, never written.
#pragma once

#include <string>

namespace Zv {

// <local application data>/ru_zadireru; relative when that folder cannot be determined.
std::u16string launcherDataFolder();
// launcherDataFolder()/cid.dat
std::u16string clientIdFilePath();

bool isValidClientId(const std::string& text);

// Reads or makes the id as described above, every time it is called.
std::string loadConnectorClientId();

// Writes `clientId` to `path` (no line break), creating the launcher data folder when needed.
// Failures are silent: the id is still used for this process.
void writeClientIdFile(const std::u16string& path, const std::string& clientId);

// The id loaded once per process; safe against concurrent first calls.
const std::string& connectorClientId();

}  // namespace Zv
