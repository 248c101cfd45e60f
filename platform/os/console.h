// The process's console streams, through one sink that tests can capture.
//
// Low-level components (transport, package writer, command server) report short fixed texts on
// the console. Each call writes one line (a line feed is appended). Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "recent_records.h"

namespace zv::os {

enum class ConsoleStream { Out, Err };

void consoleOut(std::string_view line);
void consoleErr(std::string_view line);

// While alive, every console line is recorded here instead of reaching the real streams. Only the
// most recent `keptLines` are kept, so a long run's memory stays bounded; older ones are dropped
// and counted.
class ConsoleCapture {
 public:
  struct Line {
    ConsoleStream stream;
    std::string text;
  };

  static constexpr size_t defaultKeptLines = RecentRecords<Line>::defaultCapacity;

  explicit ConsoleCapture(size_t keptLines = defaultKeptLines);
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::vector<Line> lines() const;  // the kept lines, oldest first
  bool contains(std::string_view text) const;  // true when some kept line equals `text`
  uint64_t droppedLines() const;  // recorded lines no longer kept
  void record(ConsoleStream stream, std::string_view text);

 private:
  mutable std::mutex mutex_;
  RecentRecords<Line> lines_;
};

}  // namespace zv::os
