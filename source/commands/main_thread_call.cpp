#include "commands/main_thread_call.h"

#include "main_thread_queue.h"

namespace Zv {

bool runOnMainThread(std::function<void()> body, bool wait, std::stop_token stop) {
  cinema::MainThreadQueue& queue = cinema::GetMainThreadQueue();
  if (queue.isMainThread()) {
    body();
    return true;
  }
  const cinema::MainThreadQueue::JobRef job = queue.enqueue(std::move(body));
  if (!wait) return queue.status(job) != cinema::JobResult::Cancelled;
  // A job that already runs cannot be taken back; the wait then lasts until it has finished.
  const std::stop_callback cancelOnStop(stop, [&] { queue.cancel(job); });
  return queue.waitFor(job) == cinema::JobResult::Done;
}

}  // namespace Zv
