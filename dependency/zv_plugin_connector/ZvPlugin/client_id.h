// The connector's client id: 32 upper-case hexadecimal digits that identify this installation,
// shared with the renderer's launcher through a registry value and a small file.
//
// Sources, in order: the string value "CID" under HKEY_CURRENT_USER\Software\Zo Rudeda\Render,
// the first line of `clientIdFilePath()`, a new GUID (then written to that file). A text from
// the registry or the file is taken only when it is exactly 32 upper-case hexadecimal digits;
// anything else is passed over. The registry is only read, never written.
//
// Two loaders share the file (this one and the analytics library's), and more than one process
// may start at once on a clean machine, so the file is never written in place: a new file
// appears whole under its name or not at all, and a writer that finds itself beaten adopts the
// text that won.
#pragma once

#include <optional>
#include <string>

namespace Zv {

// <local application data>/ru_zadireru; relative when that folder cannot be determined.
std::u16string launcherDataFolder();
// launcherDataFolder()/cid.dat
std::u16string clientIdFilePath();

bool isValidClientId(const std::string& text);

// The file's first line, without its line break and without a CR before it, and at most
// kMaxClientIdLine bytes of it. Empty when the file cannot be opened for reading.
inline constexpr size_t kMaxClientIdLine = 128;
std::optional<std::string> readClientIdLine(const std::u16string& path);

// Creates `path` holding `clientId` (no line break) unless a file is already there, creating
// the parent folder when needed. The text is written to a temporary file first and then linked
// in under `path`, which fails when the name is taken, so readers never see a partial file.
// Returns `clientId` when this call created the file; otherwise (another writer came first, or
// nothing could be written) the first line the file holds, or `clientId` when there is none to
// read (the id then lives in this process only).
std::string createClientIdFile(const std::u16string& path, const std::string& clientId);

// Reads or makes the id as described above, every time it is called.
std::string loadConnectorClientId();

// Replaces whatever `path` holds with `clientId` (no line break), creating the launcher data
// folder when needed; the new file is written beside it and renamed over it. Failures are
// silent: the id is still used for this process.
void writeClientIdFile(const std::u16string& path, const std::string& clientId);

// The id loaded once per process; safe against concurrent first calls.
const std::string& connectorClientId();

}  // namespace Zv
