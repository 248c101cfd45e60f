// Environment values and folders from the Windows functions, so that text outside the ANSI code
// page survives: the C runtime's getenv would hand it back in that code page.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <random>

#include "known_folders.h"
#include "wide_text_win.h"

namespace zv::os {
namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Drops trailing separators, but never the one of a drive's root ("C:\").
std::wstring withoutTrailingSeparator(std::wstring folder) {
  while (folder.size() > 1 && isSeparator(folder.back()) && folder[folder.size() - 2] != L':') folder.pop_back();
  return folder;
}

std::wstring knownLocalAppData() {
  wchar_t* path = nullptr;
  std::wstring folder;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path) == S_OK) folder = path;
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::string environmentValue(const char* name) {
  const std::wstring wideName = wideText(name);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), size));
  return utf8Text(value);
}

std::string localAppDataFolder() {
  std::wstring folder = wideText(environmentValue("LOCALAPPDATA"));
  if (folder.empty()) folder = knownLocalAppData();
  return utf8Text(withoutTrailingSeparator(std::move(folder)));
}

std::string makeTemporaryFolder(const std::string& prefix) {
  wchar_t parent[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, parent);
  if (length == 0 || length > MAX_PATH) return {};
  // Names are drawn until one is free; the folder is created exclusively, so it is ours.
  std::random_device random;
  constexpr int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const std::wstring path = withoutTrailingSeparator(parent) + L'\\' + wideText(prefix) +
                              std::to_wstring(random() % 1000000000u);
    if (CreateDirectoryW(path.c_str(), nullptr)) return utf8Text(path);
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

}  // namespace zv::os
