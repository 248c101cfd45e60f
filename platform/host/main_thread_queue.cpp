#include "main_thread_queue.h"

#include <algorithm>
#include <cassert>

namespace cinema {

using namespace std::chrono_literals;

struct MainThreadQueue::QueuedJob {
  enum class State { Queued, Running, Done, Cancelled };
  Job body;  // owned by the queue while Queued, by the running pump once Running
  State state = State::Queued;
};

namespace {

using State = MainThreadQueue::QueuedJob::State;

// The point `timeout` from now, or the end of time when that would overflow the clock (the host's
// "infinite" wait is the largest double number of seconds).
MainThreadQueue::Clock::time_point deadlineAfter(MainThreadQueue::Clock::duration timeout) {
  const auto now = MainThreadQueue::Clock::now();
  if (timeout >= MainThreadQueue::Clock::time_point::max() - now) return MainThreadQueue::Clock::time_point::max();
  return now + timeout;
}

bool finished(const MainThreadQueue::QueuedJob& job) { return job.state == State::Done || job.state == State::Cancelled; }

}  // namespace

MainThreadQueue::MainThreadQueue() : mainThread_(std::this_thread::get_id()) {}

MainThreadQueue::~MainThreadQueue() { shutdown(); }

void MainThreadQueue::bindToCurrentThread() { mainThread_ = std::this_thread::get_id(); }

bool MainThreadQueue::isMainThread() const { return mainThread_.load() == std::this_thread::get_id(); }

JobResult MainThreadQueue::runOnMainThread(Job job, bool wait, std::optional<Clock::duration> timeout) {
  if (isMainThread()) {
    if (std::lock_guard lock(mutex_); closed_) return JobResult::Cancelled;
    job();
    return JobResult::Done;
  }
  const JobRef queued = enqueue(std::move(job));
  return wait ? waitFor(queued, timeout) : status(queued);
}

MainThreadQueue::JobRef MainThreadQueue::enqueue(Job job) {
  auto queued = std::make_shared<QueuedJob>();
  queued->body = std::move(job);
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      jobs_.push_back(queued);
      arrived_.notify_all();
      return queued;
    }
    queued->state = State::Cancelled;
  }
  queued->body = nullptr;  // nobody else holds the handle yet
  return queued;
}

JobResult MainThreadQueue::waitFor(const JobRef& job, std::optional<Clock::duration> timeout) {
  std::unique_lock lock(mutex_);
  assert(finished(*job) || !isMainThread());
  const auto isFinished = [&] { return finished(*job); };
  if (!timeout) {
    changed_.wait(lock, isFinished);
  } else if (!changed_.wait_until(lock, deadlineAfter(*timeout), isFinished)) {
    return JobResult::TimedOut;
  }
  return job->state == State::Done ? JobResult::Done : JobResult::Cancelled;
}

bool MainThreadQueue::cancel(const JobRef& job) {
  Job body;
  {
    std::lock_guard lock(mutex_);
    if (job->state != State::Queued) return false;
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), job));
    job->state = State::Cancelled;
    body = std::move(job->body);
  }
  changed_.notify_all();
  return true;  // `body` is freed here, outside the lock, in case its captures do work when freed
}

JobResult MainThreadQueue::status(const JobRef& job) const {
  std::lock_guard lock(mutex_);
  if (job->state == State::Done) return JobResult::Done;
  if (job->state == State::Cancelled) return JobResult::Cancelled;
  return JobResult::Pending;
}

size_t MainThreadQueue::pending() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

size_t MainThreadQueue::drain() {
  assert(isMainThread());
  size_t ran = 0;
  while (runOne()) ++ran;
  return ran;
}

bool MainThreadQueue::runUntil(const std::function<bool()>& done, Clock::time_point deadline) {
  assert(isMainThread());
  while (!done()) {
    if (runOne()) continue;
    const auto now = Clock::now();
    if (now >= deadline) return done();
    // `done` may turn true through another thread without any job arriving, so the wait is
    // short and the condition is looked at again.
    std::unique_lock lock(mutex_);
    arrived_.wait_until(lock, std::min(deadline, now + 5ms), [&] { return !jobs_.empty(); });
  }
  return true;
}

void MainThreadQueue::shutdown() {
  std::deque<JobRef> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(jobs_);
    for (const JobRef& job : dropped) job->state = State::Cancelled;
  }
  changed_.notify_all();
  arrived_.notify_all();
  // Freed outside the lock; a cancelled job's body is no longer reachable by anyone else.
  for (const JobRef& job : dropped) job->body = nullptr;
}

void MainThreadQueue::reopen() {
  std::lock_guard lock(mutex_);
  closed_ = false;
}

bool MainThreadQueue::runOne() {
  JobRef job;
  {
    std::lock_guard lock(mutex_);
    if (jobs_.empty()) return false;
    job = std::move(jobs_.front());
    jobs_.pop_front();
    job->state = State::Running;
  }
  Job body = std::move(job->body);
  try {
    body();
  } catch (...) {
    finish(*job);
    throw;
  }
  // The body and its captures are gone before the waiter hears that the job is done.
  body = nullptr;
  finish(*job);
  return true;
}

void MainThreadQueue::finish(QueuedJob& job) {
  {
    std::lock_guard lock(mutex_);
    job.state = State::Done;
  }
  changed_.notify_all();
}

MainThreadQueue& GetMainThreadQueue() {
  static MainThreadQueue queue;
  return queue;
}

namespace {

// Made while the process starts, so the thread that started the process is the main thread.
[[maybe_unused]] MainThreadQueue& hostQueue = GetMainThreadQueue();

}  // namespace

bool GeIsMainThread() { return GetMainThreadQueue().isMainThread(); }

}  // namespace cinema
