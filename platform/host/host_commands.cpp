/*
 * Keeps a mutex-guarded table of commands and a log of calls behind two free functions, and falls
 * back to the plug-in registry for an id the table lacks. A table entry wins over a plug-in with
 * the same id, both when asked whether it is enabled and when called. The lock is released before
 * an action or the registry runs, so either may come back into this table.
 */
#include "host_commands.h"

#include <algorithm>
#include <cassert>

#include "document_list.h"
#include "plugin_registry.h"

namespace cinema {

namespace {

bool isPluginCommand(int32_t id) {
  const std::vector<CommandPluginRecord> commands = pluginRegistry().commands();
  return std::any_of(commands.begin(), commands.end(), [&](const auto& command) { return command.id == id; });
}

}  // namespace

bool IsCommandEnabled(int32_t id) { return hostCommands().isEnabled(id); }

void CallCommand(int32_t id) { hostCommands().call(id); }

void HostCommands::define(int32_t id, bool enabled, std::function<void()> action) {
  std::lock_guard lock(mutex_);
  commands_[id] = {enabled, std::move(action)};
}

void HostCommands::setEnabled(int32_t id, bool enabled) {
  std::lock_guard lock(mutex_);
  assert(commands_.count(id) != 0);
  commands_[id].enabled = enabled;
}

std::vector<int32_t> HostCommands::calls() const {
  std::lock_guard lock(mutex_);
  return calls_.copy();
}

void HostCommands::clear() {
  std::lock_guard lock(mutex_);
  commands_.clear();
  calls_.clear();
}

bool HostCommands::isEnabled(int32_t id) const {
  {
    std::lock_guard lock(mutex_);
    const auto found = commands_.find(id);
    if (found != commands_.end()) return found->second.enabled;
  }
  return isPluginCommand(id);
}

void HostCommands::call(int32_t id) {
  // Copied out under the lock, so the action stays callable even if it redefines or clears its own
  // entry.
  std::function<void()> action;
  bool ownCommand = false;
  {
    std::lock_guard lock(mutex_);
    calls_.add(id);
    const auto found = commands_.find(id);
    ownCommand = found != commands_.end();
    if (ownCommand && found->second.enabled) action = found->second.action;
  }
  // A disabled entry has ownCommand true and action empty, so the call ends here and never reaches
  // the registry.
  if (ownCommand) {
    if (action) action();
    return;
  }
  pluginRegistry().executeCommand(id, GetActiveDocument());
}

HostCommands& hostCommands() {
  static HostCommands instance;
  return instance;
}

}  // namespace cinema
