// The process's console streams, through one sink that tests can capture.
//
// Low-level components (transport, package writer, command server) report short fixed texts on
// the console. Each call writes one line (a line feed is appended). Safe from any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zv::os {

enum class ConsoleStream { Out, Err };

void consoleOut(std::string_view line);
void consoleErr(std::string_view line);

// While alive, every console line is recorded here instead of reaching the real streams.
class ConsoleCapture {
 public:
  struct Line {
    ConsoleStream stream;
    std::string text;
  };

  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::vector<Line> lines() const;
  bool contains(std::string_view text) const;  // true when some line equals `text`
  void record(ConsoleStream stream, std::string_view text);

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace zv::os
