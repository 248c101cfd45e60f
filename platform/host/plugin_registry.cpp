/*
 * Records the commands and scene savers a module registers and runs them later by id. The two free
 * functions turn the host's strings into UTF-8 records and pass them to the one process-wide
 * registry, where admit counts each attempt and decides on planned failures and taken ids. Command
 * objects stay in the registry until clear, while a saver is made afresh for each save. One mutex
 * guards all this state, but is released before plug-in code is called.
 */
#include "plugin_registry.h"

#include <algorithm>
#include <cassert>

#include "host_utf8.h"

namespace cinema {

bool RegisterCommandPlugin(int32_t id, const String& name, int32_t info, const String& icon, const String& help,
                           CommandData* data) {
  const std::string iconFile = utf8Of(icon);
  return pluginRegistry().registerCommand(
      {id, utf8Of(name), info, iconFile, utf8Of(help), data, ResourceImage::load(iconFile)});
}

bool RegisterSceneSaverPlugin(int32_t id, const String& name, int32_t info, SceneSaverAllocator allocator,
                              const String& description, const String& suffix) {
  return pluginRegistry().registerSceneSaver({id, utf8Of(name), info, allocator, utf8Of(description), utf8Of(suffix)});
}

bool PluginRegistry::registerCommand(const CommandPluginRecord& record) {
  // Taken in every case, so a failed registration frees the object instead of leaking it.
  std::unique_ptr<CommandData> data(record.data);
  std::lock_guard lock(mutex_);
  // admit runs first so that a call without an object still counts as an attempt. On failure the
  // object is freed after the mutex is released, since `data` was declared before the lock.
  if (!admit(record.id) || !data) return false;
  commands_.push_back(record);
  owned_.push_back(std::move(data));
  return true;
}

bool PluginRegistry::registerSceneSaver(const SceneSaverRecord& record) {
  std::lock_guard lock(mutex_);
  if (!admit(record.id) || !record.allocator) return false;
  savers_.push_back(record);
  return true;
}

std::vector<CommandPluginRecord> PluginRegistry::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<SceneSaverRecord> PluginRegistry::sceneSavers() const {
  std::lock_guard lock(mutex_);
  return savers_;
}

int PluginRegistry::attempts() const {
  std::lock_guard lock(mutex_);
  return attempts_;
}

void PluginRegistry::failRegistration(int n) {
  assert(n >= 1);
  std::lock_guard lock(mutex_);
  // Stored as an absolute attempt number: after 3 attempts, n = 2 plans number 5, so the next call
  // is unaffected and the one after it fails.
  plannedFailures_.insert(attempts_ + n);
}

bool PluginRegistry::executeCommand(int32_t id, BaseDocument* doc) {
  CommandData* data = nullptr;
  {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(commands_.begin(), commands_.end(), [&](const auto& held) { return held.id == id; });
    if (found == commands_.end()) return false;
    // owned_ keeps the object alive once the lock is gone, so clear must not run during Execute.
    data = found->data;
  }
  // Outside the lock: a command may well look at the registry itself.
  return data->Execute(doc, nullptr);
}

std::optional<int32_t> PluginRegistry::saveWith(int32_t id, const Filename& name, BaseDocument* doc,
                                                int32_t filterFlags) {
  SceneSaverAllocator allocator = nullptr;
  {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(savers_.begin(), savers_.end(), [&](const auto& held) { return held.id == id; });
    if (found == savers_.end()) return std::nullopt;
    allocator = found->allocator;
  }
  const std::unique_ptr<SceneSaverData> saver(allocator());
  // Empty means that no saver ran, which keeps it apart from any number Save returns.
  if (!saver) return std::nullopt;
  return saver->Save(name, doc, filterFlags);
}

void PluginRegistry::clear() {
  // Declared before the lock and so destroyed after it: a command's destructor can call the
  // registry without meeting a held mutex.
  std::vector<std::unique_ptr<CommandData>> unloaded;
  std::lock_guard lock(mutex_);
  unloaded.swap(owned_);
  commands_.clear();
  savers_.clear();
  plannedFailures_.clear();
  attempts_ = 0;
}

bool PluginRegistry::admit(int32_t id) {
  ++attempts_;
  // Erasing uses the plan up, so it fails one call only. It is spent even when that call's id is
  // taken as well.
  if (plannedFailures_.erase(attempts_) != 0) return false;
  return !idTaken(id);
}

bool PluginRegistry::idTaken(int32_t id) const {
  // Plug-in ids are unique across every kind of plug-in.
  return std::any_of(commands_.begin(), commands_.end(), [&](const auto& held) { return held.id == id; }) ||
         std::any_of(savers_.begin(), savers_.end(), [&](const auto& held) { return held.id == id; });
}

PluginRegistry& pluginRegistry() {
  static PluginRegistry instance;
  return instance;
}

}  // namespace cinema
