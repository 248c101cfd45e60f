// Programs start through CreateProcessW with a command line quoted so that the C runtime's parser
// (and CommandLineToArgvW) gives every argument back as it was. The process table is a Toolhelp
// snapshot; a process's environment is read from its process parameters, which its process
// environment block points to.
#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "known_folders.h"
#include "process.h"
#include "wide_text_win.h"

namespace zv::os {
namespace {

// The handles of the started children that are still to collect, by process id: a handle keeps
// the process's id and exit code from being reused before `waitForExit` has them.
class Children {
 public:
  void add(ProcessId pid, HANDLE process) {
    std::lock_guard lock(mutex_);
    handles_[pid] = process;
  }
  // The handle of the child `pid`, now the caller's to close; null when there is none.
  HANDLE take(ProcessId pid) {
    std::lock_guard lock(mutex_);
    const auto found = handles_.find(pid);
    if (found == handles_.end()) return nullptr;
    HANDLE process = found->second;
    handles_.erase(found);
    return process;
  }

 private:
  std::mutex mutex_;
  std::map<ProcessId, HANDLE> handles_;
};

Children& children() {
  static Children table;
  return table;
}

// Appends `argument` in double quotes: backslashes are doubled only before a quote or the closing
// quote, and quotes are escaped.
void appendQuoted(std::wstring& line, std::wstring_view argument) {
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

std::wstring commandLine(const std::string& programPath, const std::vector<std::string>& arguments) {
  std::wstring line;
  appendQuoted(line, wideText(programPath));
  for (const auto& argument : arguments) {
    line += L' ';
    appendQuoted(line, wideText(argument));
  }
  return line;
}

// An open process handle, closed when the scope ends.
class ProcessHandle {
 public:
  ProcessHandle(DWORD pid, DWORD access) : handle_(OpenProcess(access, FALSE, pid)) {}
  ~ProcessHandle() {
    if (handle_) CloseHandle(handle_);
  }
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

template <typename T>
bool readRemote(HANDLE process, uintptr_t address, T& value) {
  SIZE_T read = 0;
  return ReadProcessMemory(process, reinterpret_cast<const void*>(address), &value, sizeof value, &read) &&
         read == sizeof value;
}

// The environment block of another process: "NAME=value" entries, each ended by a NUL, the last
// by a second one. The process environment block holds the address of the process parameters
// (at 0x20 on x64), and those the address of the environment (at 0x80).
std::optional<std::wstring> environmentOf(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic{};
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) {
    return std::nullopt;
  }
  uintptr_t parameters = 0;
  uintptr_t environment = 0;
  if (!readRemote(process, reinterpret_cast<uintptr_t>(basic.PebBaseAddress) + 0x20, parameters) ||
      !readRemote(process, parameters + 0x80, environment)) {
    return std::nullopt;
  }
  // Read page by page up to the double NUL: the block's end need not be followed by readable memory.
  constexpr uintptr_t page = 4096;
  constexpr size_t limit = 1 << 20;
  std::wstring block;
  for (uintptr_t address = environment; block.size() < limit;) {
    std::wstring chunk((page - address % page) / sizeof(wchar_t), L'\0');
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<const void*>(address), chunk.data(),
                           chunk.size() * sizeof(wchar_t), &read) || read == 0) {
      return std::nullopt;
    }
    block.append(chunk, 0, read / sizeof(wchar_t));
    const size_t end = block.find(std::wstring_view(L"\0\0", 2));
    if (end != std::wstring::npos) return block.substr(0, end + 1);
    address += read;
  }
  return std::nullopt;
}

// The ZV_SHM_PREFIX a process was started with; empty when it had none or its environment cannot
// be read (another user's process).
std::string shmPrefixOf(DWORD pid) {
  const ProcessHandle process(pid, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
  const auto environment = process.get() ? environmentOf(process.get()) : std::nullopt;
  if (!environment) return {};
  constexpr std::wstring_view key = L"ZV_SHM_PREFIX=";
  for (size_t start = 0; start < environment->size();) {
    const size_t end = environment->find(L'\0', start);
    const std::wstring_view entry(environment->data() + start, end - start);
    if (entry.starts_with(key)) return utf8Text(entry.substr(key.size()));
    start = end + 1;
  }
  return {};
}

// Calls `visit` with the id and executable name of every process; false when no snapshot can be
// taken. A snapshot holds the live processes only, not those that ended but are still to collect.
template <typename Visit>
bool forEachProcess(Visit visit) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (bool more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    visit(entry.th32ProcessID, utf8Text(entry.szExeFile));
  }
  CloseHandle(snapshot);
  return true;
}

}  // namespace

std::optional<ProcessId> startProgram(const std::string& programPath, const std::vector<std::string>& arguments,
                                      const std::string& workingFolder) {
  std::error_code error;
  const auto executable = std::filesystem::absolute(std::filesystem::path(wideText(programPath)), error);
  if (error) return std::nullopt;
  std::wstring line = commandLine(programPath, arguments);
  const std::wstring folder = wideText(workingFolder);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(executable.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
    return std::nullopt;
  }
  CloseHandle(started.hThread);
  children().add(started.dwProcessId, started.hProcess);
  return started.dwProcessId;
}

std::optional<int> waitForExit(ProcessId pid) {
  HANDLE process = children().take(pid);
  if (!process) return std::nullopt;
  DWORD code = 0;
  const bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (!ended) return std::nullopt;
  return static_cast<int>(code);
}

std::optional<std::vector<std::string>> runningProcessNames() {
  std::vector<std::string> names;
  const bool read = forEachProcess([&](DWORD, std::string name) { names.push_back(std::move(name)); });
  if (!read) return std::nullopt;
  return names;
}

bool isProcessRunning(std::string_view name) {
  const std::string ownPrefix = environmentValue("ZV_SHM_PREFIX");
  bool found = false;
  forEachProcess([&](DWORD pid, const std::string& executable) {
    found = found || (executable == name && shmPrefixOf(pid) == ownPrefix);
  });
  return found;
}

}  // namespace zv::os
