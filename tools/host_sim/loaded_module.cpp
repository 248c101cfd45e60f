/*
 * Opens a plug-in library with dlopen and drives it through a single entry function, whose action
 * number selects the step. An initialisation that succeeds for this host's version creates the
 * debt of one end, which `initialised_` and `ended_` track. The library stays mapped until that
 * end is done, since registered objects and queued work may still run its code.
 */
#include "loaded_module.h"

#include <dlfcn.h>

#include "host_version.h"
#include "main_thread_queue.h"
#include "plugin_registry.h"

namespace zv::host {

LoadedModule::LoadedModule(const std::filesystem::path& file) : file_(file) {
  // RTLD_NOW: a symbol this host does not provide fails the load here, not in the middle of a run.
  handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw ModuleError("cannot load the module " + file.string() + ": " + ::dlerror());
  entry_ = reinterpret_cast<cinema::ModuleEntry>(::dlsym(handle_, cinema::moduleEntryName));
  // A constructor that throws gets no destructor call, so the handle is closed here by hand.
  if (entry_ == nullptr) {
    ::dlclose(handle_);
    throw ModuleError("the module " + file.string() + " has no entry " + cinema::moduleEntryName);
  }
}

LoadedModule::~LoadedModule() {
  end();
  ::dlclose(handle_);
}

int32_t LoadedModule::call(int32_t action, void* p1, void* p2) { return entry_(action, p1, p2, nullptr); }

StartOutcome LoadedModule::start() {
  int32_t version = cinema::hostVersion;
  const bool initialised = call(cinema::moduleInitSystem, &version, &builtFor_) == 1;
  // Tested before the result, so a module that refuses a foreign version is reported as that and
  // not as lacking resources.
  if (builtFor_ != cinema::hostVersion) return StartOutcome::wrongHostVersion;
  if (!initialised) return StartOutcome::noResources;
  // Set ahead of the start, so a module whose start fails still gets its end.
  initialised_ = true;
  return call(cinema::moduleStart) == 1 ? StartOutcome::started : StartOutcome::failed;
}

bool LoadedModule::message(int32_t id, void* data) { return call(cinema::moduleMessage, &id, data) == 1; }

void LoadedModule::end() {
  if (!initialised_ || ended_) return;
  // Makes a later call, such as the destructor's after an explicit end(), return at once.
  ended_ = true;
  call(cinema::moduleEnd);
  cinema::pluginRegistry().clear();
  // What the module left in the host's queue runs (and finds the module ended) now, while its
  // code is still loaded.
  cinema::GetMainThreadQueue().drain();
}

std::string describe(StartOutcome outcome, const LoadedModule& module) {
  const std::string name = module.file().filename().string();
  switch (outcome) {
    case StartOutcome::started:
      return "the module " + name + " started";
    case StartOutcome::wrongHostVersion:
      return "the module " + name + " was built for host version " + std::to_string(module.builtFor()) +
             ", and this host is version " + std::to_string(cinema::hostVersion);
    case StartOutcome::noResources:
      return "the module " + name + " could not load its resources";
    case StartOutcome::failed:
      return "the module " + name + " did not start: a registration failed";
  }
  return {};
}

}  // namespace zv::host
