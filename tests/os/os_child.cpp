// A helper program for the OS tests: it plays the other process of a cross-process test.
//
//   read-shm NAME MINIMUM OUT    open mapping NAME (at least MINIMUM bytes), copy its bytes to the
//                                file OUT, then write them back reversed; exit 3 when refused
//   serve-mappings DIR           create the renderer's status and port mappings and the bulk
//                                mapping (served_mappings.h), fill them, create DIR/ready; once
//                                DIR/written exists, copy what the mappings hold to DIR/seen;
//                                wait to be ended
//   print-args OUT ARGS...       write the working folder and each ARG to OUT, each ended by NUL
//   hold-mutex NAME READY        hold named mutex NAME, create the file READY, wait to be ended
//   probe-mutex NAME             exit 1 when named mutex NAME is held, 0 when not
//   hold READY COMM ARGV0        run with first argument ARGV0 and command name COMM, create the
//                                file READY, wait to be ended (Windows: only the last)
//   exit CODE                    exit with CODE
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/prctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/named_mutex.h"
#include "os/shared_memory.h"
#include "served_mappings.h"
#ifdef _WIN32
#include "os/wide_text_win.h"
#endif

namespace {

constexpr int refused = 3;
constexpr int usage = 64;

std::filesystem::path pathOf(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

void createFile(const std::string& path) { std::ofstream(pathOf(path)) << "ready\n"; }

[[noreturn]] void waitToBeEnded() {
  for (;;) {
#ifdef _WIN32
    Sleep(INFINITE);
#else
    ::pause();
#endif
  }
}

std::string bytesOf(const zv::os::SharedMemory& memory) {
  return std::string(reinterpret_cast<const char*>(memory.data()), memory.size());
}

int readSharedMemory(const std::string& name, size_t minimum, const std::string& out) {
  auto memory = zv::os::SharedMemory::open(name, minimum);
  if (!memory) return refused;
  std::ofstream(pathOf(out), std::ios::binary) << bytesOf(*memory);
  std::reverse(memory->data(), memory->data() + memory->size());
  return 0;
}

// Creates one of the served mappings with `contents`.
std::optional<zv::os::SharedMemory> serve(std::string_view name, const std::string& contents) {
  auto memory = zv::os::SharedMemory::create(name, contents.size());
  if (memory) std::copy(contents.begin(), contents.end(), memory->data());
  return memory;
}

int serveMappings(const std::string& folder) {
  using namespace zv::test::served;
  const auto status = serve(statusName, statusContents);
  const auto port = serve(portName, portContents);
  const auto bulk = serve(bulkName, bulkContents());
  if (!status || !port || !bulk) return refused;
  createFile(folder + "/ready");
  while (!std::filesystem::exists(pathOf(folder + "/written"))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Written under another name first: the peer reads the file as soon as it exists.
  std::ofstream(pathOf(folder + "/seen.part"), std::ios::binary) << bytesOf(*status) << bytesOf(*port) << bytesOf(*bulk);
  std::filesystem::rename(pathOf(folder + "/seen.part"), pathOf(folder + "/seen"));
  waitToBeEnded();
}

int printArguments(const std::string& out, const std::vector<std::string>& arguments) {
  std::ofstream file(pathOf(out), std::ios::binary);
  const std::u8string folder = std::filesystem::current_path().u8string();
  file << std::string(folder.begin(), folder.end()) << '\0';
  for (const auto& argument : arguments) file << argument << '\0';
  return file ? 0 : 1;
}

int holdMutex(const std::string& name, const std::string& ready) {
  const auto mutex = zv::os::NamedMutex::create(name);
  if (!mutex) return refused;
  createFile(ready);
  waitToBeEnded();
}

#ifdef _WIN32
// A Windows process runs under its executable's name alone.
int hold(const std::vector<std::string>& arguments) {
  createFile(arguments[2]);
  waitToBeEnded();
}

// The arguments exactly as given, as UTF-8: the C runtime would give them in the ANSI code page.
std::vector<std::string> programArguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(zv::os::utf8Text(wide[i]));
  LocalFree(wide);
  return arguments;
}
#else
// The first argument can only be chosen at exec, so the program starts itself again with it.
int hold(const std::vector<std::string>& arguments) {
  const std::string ready = arguments[2], command = arguments[3], firstArgument = arguments[4];
  if (arguments[0] != firstArgument) {
    std::vector<char*> again;
    for (const auto* argument : {&firstArgument, &arguments[1], &ready, &command, &firstArgument}) {
      again.push_back(const_cast<char*>(argument->c_str()));
    }
    again.push_back(nullptr);
    ::execv("/proc/self/exe", again.data());
    return 1;
  }
  ::prctl(PR_SET_NAME, command.c_str());
  createFile(ready);
  waitToBeEnded();
}

std::vector<std::string> programArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }
#endif

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = programArguments(argc, argv);
  const size_t count = args.size();
  const std::string command = count > 1 ? args[1] : "";
  if (command == "read-shm" && count == 5) return readSharedMemory(args[2], std::stoul(args[3]), args[4]);
  if (command == "serve-mappings" && count == 3) return serveMappings(args[2]);
  if (command == "print-args" && count >= 3) {
    return printArguments(args[2], std::vector<std::string>(args.begin() + 3, args.end()));
  }
  if (command == "hold-mutex" && count == 4) return holdMutex(args[2], args[3]);
  if (command == "probe-mutex" && count == 3) return zv::os::NamedMutex::isHeld(args[2]) ? 1 : 0;
  if (command == "hold" && count == 5) return hold(args);
  if (command == "exit" && count == 3) return std::atoi(args[2].c_str());
  return usage;
}
