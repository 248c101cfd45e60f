// The client id: a text that identifies this installation, shared with the renderer's launcher
// through a registry value and a small file. The connector and the analytics library report this
// one id (analytics_client_id.h).
//
// Sources, in order: the string value "CID" under HKEY_CURRENT_USER\Software\Zo Rudeda\Render,
// the first line of `clientIdFilePath()`, a new GUID (32 upper-case hexadecimal digits, then
// written to that file). Whatever non-empty text the registry value or the file holds is the id,
// as it is; only its first kMaxClientIdLine bytes are read. The registry is only read, and a file
// whose first line holds a text is never written: the launcher relies on it as much as we do.
//
// More than one process may start at once on a clean machine, so a missing file is never written
// in place: a new file appears whole under its name or not at all, and a writer that finds itself
// beaten adopts the text that won. A file whose first line is empty is replaced by a new id.
#pragma once

#include <cstddef>
#include <string>

namespace Zv {

// <local application data>/ru_zadireru; relative when that folder cannot be determined.
std::u16string launcherDataFolder();
// launcherDataFolder()/cid.dat
std::u16string clientIdFilePath();

// The most bytes of an id that are read; a longer text is cut there.
inline constexpr size_t kMaxClientIdLine = 4096;

// The first line of the file at `path` (without its line break and a CR before it) when that is
// not empty; otherwise a new id, written there as described above (folder included, no line
// break). The id is empty only when no GUID can be made; an empty id is not written. When nothing
// can be written the id lives in this process only. Any thread.
std::string loadOrCreateClientId(const std::u16string& path);

// Reads or makes the id from all its sources, every time it is called.
std::string loadConnectorClientId();

// The id loaded once per process; safe against concurrent first calls.
const std::string& connectorClientId();

}  // namespace Zv
