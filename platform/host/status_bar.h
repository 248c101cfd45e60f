// The host's status bar: a text, a progress bar, and clearing both.
//
// Headless: every call is recorded in order (the most recent ones are kept), and the current
// state can be read. Any thread may call (the conversion reports progress from a worker during
// an export); the log is guarded.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host_string.h"
#include "os/recent_records.h"

namespace cinema {

void StatusSetText(const String& text);
// Shows the progress bar at `percent` (0 to 100).
void StatusSetBar(int32_t percent);
// Clears the text and the bar.
void StatusClear();

struct StatusEvent {
  enum class Kind { Text, Bar, Clear };
  Kind kind;
  std::string text;     // for Text, UTF-8
  int32_t percent = 0;  // for Bar
  bool operator==(const StatusEvent&) const = default;
};

class StatusBar {
 public:
  std::vector<StatusEvent> events() const;
  // What the bar shows now: the last text and bar since the last clear.
  std::string text() const;
  int32_t percent() const;
  // Forgets the events and empties the bar.
  void clear();

  void record(const StatusEvent& event);

 private:
  mutable std::mutex mutex_;
  zv::os::RecentRecords<StatusEvent> events_;
  std::string text_;
  int32_t percent_ = 0;
};

StatusBar& statusBar();

}  // namespace cinema
