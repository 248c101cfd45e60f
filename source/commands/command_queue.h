// The first-in first-out queue of command texts between the command server's listener, which
// pushes what it receives, and its drainer, which takes them one at a time.
//
// The queue holds at most `capacity` texts: a flood of datagrams cannot grow it without bound.
// A text pushed onto a full queue is dropped and counted.
//
// Any thread; typically one pusher and one taker.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace Zv {

class CommandQueue {
 public:
  explicit CommandQueue(size_t capacity);

  // Appends `text`; false, and one more dropped, when the queue already holds `capacity` texts.
  bool push(std::string text);

  // Blocks until a text is queued or `stop` is requested. The oldest text; empty once `stop` is
  // requested, even while texts remain (they are then never taken).
  std::optional<std::string> pop(std::stop_token stop);

  // How many pushes found the queue full.
  uint64_t dropped() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any queued_;
  std::deque<std::string> texts_;
  const size_t capacity_;
  uint64_t dropped_ = 0;
};

}  // namespace Zv
