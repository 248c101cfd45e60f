// A helper program for the OS tests: it plays the other process of a cross-process test.
//
//   read-shm NAME MINIMUM OUT    open mapping NAME (at least MINIMUM bytes), copy its bytes to the
//                                file OUT, then write them back reversed; exit 3 when refused
//   print-args OUT ARGS...       write the working folder and each ARG to OUT, each ended by NUL
//   hold-mutex NAME READY        hold named mutex NAME, create the file READY, wait for a signal
//   probe-mutex NAME             exit 1 when named mutex NAME is held, 0 when not
//   hold READY COMM ARGV0        run with first argument ARGV0 and command name COMM, create the
//                                file READY, wait for a signal
//   exit CODE                    exit with CODE
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/named_mutex.h"
#include "os/shared_memory.h"

namespace {

constexpr int refused = 3;
constexpr int usage = 64;

void createFile(const std::string& path) { std::ofstream(path) << "ready\n"; }

[[noreturn]] void waitForSignal() {
  for (;;) ::pause();
}

int readSharedMemory(const std::string& name, size_t minimum, const std::string& out) {
  auto memory = zv::os::SharedMemory::open(name, minimum);
  if (!memory) return refused;
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(memory->data()), memory->size());
  std::reverse(memory->data(), memory->data() + memory->size());
  return 0;
}

int printArguments(const std::string& out, const std::vector<std::string>& arguments) {
  std::ofstream file(out, std::ios::binary);
  file << std::filesystem::current_path().string() << '\0';
  for (const auto& argument : arguments) file << argument << '\0';
  return file ? 0 : 1;
}

int holdMutex(const std::string& name, const std::string& ready) {
  const auto mutex = zv::os::NamedMutex::create(name);
  if (!mutex) return refused;
  createFile(ready);
  waitForSignal();
}

// The first argument can only be chosen at exec, so the program starts itself again with it.
int hold(char** argv) {
  const std::string ready = argv[2], command = argv[3], firstArgument = argv[4];
  if (argv[0] != firstArgument) {
    char* again[] = {argv[4], argv[1], argv[2], argv[3], argv[4], nullptr};
    ::execv("/proc/self/exe", again);
    return 1;
  }
  ::prctl(PR_SET_NAME, command.c_str());
  createFile(ready);
  waitForSignal();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "read-shm" && argc == 5) return readSharedMemory(argv[2], std::stoul(argv[3]), argv[4]);
  if (command == "print-args" && argc >= 3) {
    return printArguments(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  }
  if (command == "hold-mutex" && argc == 4) return holdMutex(argv[2], argv[3]);
  if (command == "probe-mutex" && argc == 3) return zv::os::NamedMutex::isHeld(argv[2]) ? 1 : 0;
  if (command == "hold" && argc == 5) return hold(argv);
  if (command == "exit" && argc == 3) return std::atoi(argv[2]);
  return usage;
}
