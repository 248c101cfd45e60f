// A plug-in module loaded into this host, driven in the host's order (module_entry.h): the
// system initialisation with the host-version check, the start, messages, and the end, after
// which the host frees what the module registered and unloads it.
//
// The module leaves the host's interface and the OS layer to the process that loads it, so only
// a program built as a host (zv_make_module_host in CMakeLists.txt) can load it.
//
// Thread rules: the host's main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "module_entry.h"

namespace zv::host {

// A module that cannot be loaded; the text names the file and the loader's reason.
class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class StartOutcome {
  started,
  wrongHostVersion,  // built for another host version (builtFor() says which); never started
  noResources,       // the module could not load its resources; never started
  failed,            // its start failed (a registration); its end is still owed
};

class LoadedModule {
 public:
  // Loads the module and finds its entry; throws ModuleError.
  explicit LoadedModule(const std::filesystem::path& file);
  // Ends the module if it started and was not ended, then unloads it.
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // The system initialisation, then the start.
  StartOutcome start();
  // A host message to the started module; its answer.
  bool message(int32_t id, void* data);
  // The module's end, then the host frees the registered command objects. Once.
  void end();

  // The host version the module reported at the system initialisation (0 before).
  int32_t builtFor() const { return builtFor_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  int32_t call(int32_t action, void* p1 = nullptr, void* p2 = nullptr);

  std::filesystem::path file_;
  void* handle_ = nullptr;
  cinema::ModuleEntry entry_ = nullptr;
  int32_t builtFor_ = 0;
  bool initialised_ = false;  // the system initialisation ran: the end is owed
  bool ended_ = false;
};

std::string describe(StartOutcome outcome, const LoadedModule& module);

}  // namespace zv::host
