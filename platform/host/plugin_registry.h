// The host's plug-in registry: the menu commands and scene savers a module registers at start.
//
// Every registration is recorded with all its arguments. The host takes the command object in
// every case (on a failed registration it frees it at once) and frees the registered ones when
// the module is unloaded (`clear`). A registration fails for an id already taken, a missing
// command object or saver allocator, or when a test planned the failure (`failRegistration`).
//
// The icon of a command is named by its image file in the plug-in's resource folder, which the
// host loads as it registers the command ("zv_icon.ico"); an icon that does not load leaves the
// command without one, as a missing image does in the host.
//
// Thread rules: registration and the host's use of a plug-in happen on the main thread; the
// registry is guarded so tests may read it from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "command_data.h"
#include "host_filename.h"
#include "host_string.h"
#include "resource_image.h"
#include "scene_saver_data.h"

namespace cinema {

bool RegisterCommandPlugin(int32_t id, const String& name, int32_t info, const String& icon, const String& help,
                           CommandData* data);

bool RegisterSceneSaverPlugin(int32_t id, const String& name, int32_t info, SceneSaverAllocator allocator,
                              const String& description, const String& suffix);

struct CommandPluginRecord {
  int32_t id;
  std::string name;  // texts in UTF-8
  int32_t info;
  std::string icon;  // the file name
  std::string help;
  CommandData* data;  // owned by the registry
  ResourceImage iconImage;  // the icon as loaded; empty when it did not load
};

struct SceneSaverRecord {
  int32_t id;
  std::string name;
  int32_t info;
  SceneSaverAllocator allocator;
  std::string description;
  std::string suffix;
};

class PluginRegistry {
 public:
  bool registerCommand(const CommandPluginRecord& record);
  bool registerSceneSaver(const SceneSaverRecord& record);

  // The successful registrations, in order.
  std::vector<CommandPluginRecord> commands() const;
  std::vector<SceneSaverRecord> sceneSavers() const;
  // Registration calls so far, successful or not.
  int attempts() const;

  // Makes the `n`-th registration call from now fail (1: the next one). Precondition: n >= 1.
  void failRegistration(int n);

  // What the host does when the user picks the command `id`: its Execute with `doc`. False when no
  // command has the id, or when Execute returned false.
  bool executeCommand(int32_t id, BaseDocument* doc);
  // What the host does when the user exports with the saver `id`: makes a saver, calls Save, frees
  // it. Save's result; empty when no saver has the id or its allocator returned null.
  std::optional<int32_t> saveWith(int32_t id, const Filename& name, BaseDocument* doc, int32_t filterFlags = 0);

  // Unloads the module: frees every command object and forgets records and planned failures.
  void clear();

 private:
  bool admit(int32_t id);  // counts the attempt; false when it must fail. Caller holds the lock.
  bool idTaken(int32_t id) const;

  mutable std::mutex mutex_;
  std::vector<CommandPluginRecord> commands_;
  std::vector<std::unique_ptr<CommandData>> owned_;
  std::vector<SceneSaverRecord> savers_;
  std::set<int> plannedFailures_;  // attempt numbers, counted from 1
  int attempts_ = 0;
};

PluginRegistry& pluginRegistry();

}  // namespace cinema
