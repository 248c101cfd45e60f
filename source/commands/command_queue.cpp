#include "commands/command_queue.h"

namespace Zv {

CommandQueue::CommandQueue(size_t capacity) : capacity_(capacity) {}

bool CommandQueue::push(std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (texts_.size() >= capacity_) {
      ++dropped_;
      return false;
    }
    texts_.push_back(std::move(text));
  }
  queued_.notify_one();
  return true;
}

std::optional<std::string> CommandQueue::pop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  queued_.wait(lock, stop, [&] { return !texts_.empty(); });
  // The wait also returns with texts still queued after the stop; a stopping server runs no more.
  if (stop.stop_requested()) return std::nullopt;
  std::string text = std::move(texts_.front());
  texts_.pop_front();
  return text;
}

uint64_t CommandQueue::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace Zv
