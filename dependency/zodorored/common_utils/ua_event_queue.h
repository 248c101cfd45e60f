// The first-in first-out queue between the legacy analytics sender's callers and its worker.
//
// Thread: push and discardAll from any thread; pop from the one worker (several poppers would
// work, but nothing needs them).
#pragma once

#include <condition_variable>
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
  // Appends a copy of the event and wakes one waiting pop.
  void push(UAEvent event);
  // The oldest event, removed from the queue. With `wait`, blocks until there is one; without,
  // an empty queue gives a non-live event with empty texts.
  UAEvent pop(bool wait);
  // Drops every queued event (used when stopping has run out of time).
  void discardAll();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<UAEvent> events_;
};

}  // namespace Zv
