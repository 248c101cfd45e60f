// The host's main-thread job queue: how work from other threads gets onto the host's main thread.
//
// One thread is the main thread (the thread that started the process, or the one a test binds).
// `runOnMainThread` runs a job at once when called there; from any other thread it queues the job
// and, when asked to wait, blocks until the job ran, the queue shut down, or the time-out passed.
// Jobs run one at a time in the order they were queued, only on the main thread and only while
// it pumps the queue: the host's main loop does that, and here the test plays the main loop with
// `drain` or `runUntil`.
//
// Shutting down cancels every queued job (it never runs) and wakes its waiters with Cancelled;
// a job already running finishes, and its waiters then see Done. After shut-down no job runs
// until `reopen`. No waiter is ever left blocked by a shut-down queue.
//
// Thread rules: `runOnMainThread`, `enqueue`, `waitFor`, `cancel`, `status`, `pending`,
// `isMainThread` and `shutdown` may be called from any thread. `drain` and `runUntil` only on the
// main thread; a job may call them again (a modal loop inside a job). A job must not throw (the
// exception reaches the pump's caller; the job counts as done). The queue must outlive every
// thread that uses it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace cinema {

enum class JobResult {
  Done,       // the job ran to its end
  Pending,    // queued or running; the caller did not wait for it
  Cancelled,  // the job will never run: cancelled, or the queue shut down
  TimedOut,   // the wait ended before the job ran; the job is still queued
};

class MainThreadQueue {
 public:
  using Job = std::function<void()>;
  using Clock = std::chrono::steady_clock;
  struct QueuedJob;
  using JobRef = std::shared_ptr<QueuedJob>;

  // The constructing thread becomes the main thread.
  MainThreadQueue();
  // Shuts the queue down.
  ~MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Makes the calling thread the main thread (test set-up, before other threads use the queue).
  void bindToCurrentThread();
  bool isMainThread() const;

  // On the main thread: runs `job` now and returns Done. Elsewhere: queues it and, with `wait`,
  // waits as `waitFor` does (no time-out means as long as it takes); without `wait` returns
  // Pending. Cancelled at once when the queue is shut down. After TimedOut the job is still
  // queued: the caller cancels it (or keeps alive what the job uses) before it returns.
  JobResult runOnMainThread(Job job, bool wait, std::optional<Clock::duration> timeout = std::nullopt);

  // Queues `job` and returns its handle; the handle is already Cancelled when the queue is shut down.
  JobRef enqueue(Job job);
  // Blocks until the job ran (Done), will never run (Cancelled), or `timeout` passed (TimedOut).
  // Precondition: not on the main thread unless the job has already finished.
  JobResult waitFor(const JobRef& job, std::optional<Clock::duration> timeout = std::nullopt);
  // Takes a job that has not started off the queue; true when it will therefore never run.
  bool cancel(const JobRef& job);
  // Done, Cancelled, or Pending while queued or running.
  JobResult status(const JobRef& job) const;
  // The number of jobs queued and not yet started.
  size_t pending() const;

  // Runs queued jobs until none is left, including jobs they queue; returns how many ran.
  size_t drain();
  // Runs jobs as they arrive until `done()` is true or `deadline` passes; returns `done()`.
  // `done` is checked after each job and at least every few milliseconds.
  bool runUntil(const std::function<bool()>& done, Clock::time_point deadline);

  // Cancels every queued job and wakes every waiter; later jobs are cancelled at once.
  void shutdown();
  // Accepts jobs again after `shutdown`.
  void reopen();

 private:
  bool runOne();
  void finish(QueuedJob& job);

  std::atomic<std::thread::id> mainThread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // a job finished or was cancelled
  std::condition_variable arrived_;  // a job was queued, or the queue shut down
  std::deque<JobRef> jobs_;
  bool closed_ = false;
};

// The host's queue; its main thread is the thread that started the process.
MainThreadQueue& GetMainThreadQueue();

// True on the host's main thread.
bool GeIsMainThread();

}  // namespace cinema
