// The host's commands by id: asking whether one is enabled, and running it.
//
// The host's own commands (its menu entries, such as saving the document) are defined here by the
// test or the host simulator: whether each is enabled and what running it does. A registered
// plug-in command is enabled, and running it executes it on the active document. Every
// CallCommand is recorded, whether or not anything ran; a disabled or unknown command does nothing.
//
// Thread rules: the host runs commands on its main thread; the table is guarded, and an action
// runs outside the guard (it may call back into the host).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "os/recent_records.h"

namespace cinema {

bool IsCommandEnabled(int32_t id);
void CallCommand(int32_t id);

class HostCommands {
 public:
  // Defines (or redefines) the host's command `id`.
  void define(int32_t id, bool enabled, std::function<void()> action);
  // Precondition: `id` is defined.
  void setEnabled(int32_t id, bool enabled);
  // The ids given to CallCommand, in order (the most recent ones).
  std::vector<int32_t> calls() const;
  // Forgets every definition and call.
  void clear();

  bool isEnabled(int32_t id) const;
  void call(int32_t id);

 private:
  struct Command {
    bool enabled;
    std::function<void()> action;
  };

  mutable std::mutex mutex_;
  std::map<int32_t, Command> commands_;
  zv::os::RecentRecords<int32_t> calls_;
};

HostCommands& hostCommands();

}  // namespace cinema
