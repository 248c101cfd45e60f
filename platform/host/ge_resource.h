// The plug-in's string resources: texts by id, loaded from the plug-in's resource folder.
//
// The table is the file "strings.json" in the resource folder: one JSON object whose members are
// ids in decimal and whose values are the texts (UTF-8), e.g. {"10002": "Save the document?"}.
// Placeholders ("#") stay in the text; callers substitute them.
//
// Thread rules: `Init` runs on the host's main thread while the module starts, before other
// threads read; reads are guarded and may come from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "host_filename.h"
#include "host_string.h"

namespace cinema {

class GeResource {
 public:
  // Loads the table from the plug-in's resource folder (`pluginResourceFolder()`).
  bool Init();
  // Loads the table from `folder`. On failure (no file, not JSON, an id that is not a decimal
  // int32, a text that is not a string) returns false and leaves the table empty.
  bool Init(const Filename& folder);

  // The text of `id`; empty when the table has none.
  String GetString(int32_t id) const;
  bool HasString(int32_t id) const;

 private:
  mutable std::mutex mutex_;
  std::map<int32_t, String> strings_;
};

// The module's resources, as the host hands them to a plug-in.
extern GeResource g_resource;

// The text of `id` from g_resource; empty when there is none.
String GeLoadString(int32_t id);

// Where the host looks for the plug-in's resources: the folder set here, or by default the
// project's own "res" folder. Setting an empty name restores the default. Test set-up only.
void setPluginResourceFolder(const Filename& folder);
Filename pluginResourceFolder();

}  // namespace cinema
