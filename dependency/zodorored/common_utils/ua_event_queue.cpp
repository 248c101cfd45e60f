/*
 * A mutex-guarded deque whose condition variable lets a waiting pop sleep until push adds an
 * event.
 */
#include "ua_event_queue.h"

#include <utility>

namespace Zv {

void UAEventQueue::push(UAEvent event) {
  {
    std::lock_guard lock(mutex_);
    // The stop marker passes even with 1024 events waiting; refusing it would leave the worker
    // with no signal to end.
    if (event.live && events_.size() >= capacity) {
      ++dropped_;
      return;
    }
    events_.push_back(std::move(event));
  }
  ready_.notify_one();
}

size_t UAEventQueue::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

UAEvent UAEventQueue::pop(bool wait) {
  std::unique_lock lock(mutex_);
  if (wait) ready_.wait(lock, [this] { return !events_.empty(); });
  if (events_.empty()) return UAEvent{.live = false};
  UAEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void UAEventQueue::discardAll() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace Zv
