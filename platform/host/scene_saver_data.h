// The base of a plug-in's scene saver (an export format in the host's "Export" menu).
//
// The host makes one through the allocator given to RegisterSceneSaverPlugin each time the user
// exports, calls Save once, and frees it. Save runs on the host's main thread.
#pragma once

#include <cstdint>

#include "host_filename.h"

namespace cinema {

class BaseDocument;

class SceneSaverData {
 public:
  virtual ~SceneSaverData() = default;

  // Writes `doc` to `name`. 0 on success, a negative host file error otherwise.
  virtual int32_t Save(const Filename& name, BaseDocument* doc, int32_t filterFlags) = 0;
};

// Makes a new saver; null when it could not be made.
using SceneSaverAllocator = SceneSaverData* (*)();

}  // namespace cinema
