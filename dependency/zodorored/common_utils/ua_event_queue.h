// The first-in first-out queue between the legacy analytics sender's callers and its worker.
//
// Thread: push and discardAll from any thread; pop from the one worker (several poppers would
// work, but nothing needs them).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace Zv {

// One queued event. A non-live event (all texts empty) is the stop marker that ends the worker.
struct UAEvent {
  std::string category{};  // form field "ec"
  std::string action{};    // form field "ea"
  std::string label{};     // form field "el"; may be empty
  std::string value{};     // form field "ev", decimal text; may be empty
  bool live = true;
};

class UAEventQueue {
 public:
  // Events that may wait at once: a collector that answers slowly, or never, must not make a long
  // session keep every event it reports.
  static constexpr size_t capacity = 1024;

  // Appends the event and wakes one waiting pop. A live event that finds `capacity` events
  // waiting is dropped and counted instead; the stop marker always goes in.
  void push(UAEvent event);
  // Live events dropped because the queue was full.
  size_t dropped() const;
  // The oldest event, removed from the queue. With `wait`, blocks until there is one; without,
  // an empty queue gives a non-live event with empty texts.
  UAEvent pop(bool wait);
  // Drops every queued event (used when stopping has run out of time).
  void discardAll();

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<UAEvent> events_;
  size_t dropped_ = 0;
};

}  // namespace Zv
