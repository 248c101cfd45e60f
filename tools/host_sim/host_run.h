// What zv-host does once its arguments are checked: loads the scene file and the plug-in module,
// opens the document as the active one, does what the mode asks through the plug-in's dialog or
// scene saver, ends the module, and prints what happened.
//
// Thread: the process's main thread, which is the host's main thread.
#pragma once

#include <filesystem>

namespace zv::host {

enum class Mode { sync, exportPackage, serve };

struct Arguments {
  Mode mode = Mode::sync;
  std::filesystem::path module;
  std::filesystem::path scene;
  std::filesystem::path package;         // export: the .zva file to write (absolute)
  std::filesystem::path documentFolder;  // where the document lies (absolute, existing)
};

// The exit code: 0 success, 1 failure.
int run(const Arguments& arguments);

}  // namespace zv::host
