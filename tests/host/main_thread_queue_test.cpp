/*
 * Drives a queue that passes jobs from worker threads to the main thread, which here is the thread
 * that runs the test and creates the queue. Jobs wait there until that thread pumps with drain or
 * runUntil, and a waiter learns whether its job was done, cancelled or not finished in time. A
 * worker that waits for its job needs the main thread to pump or shut the queue down meanwhile, so
 * the tests start such workers asynchronously and collect their results afterwards.
 */
#include "main_thread_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using cinema::JobResult;
using cinema::MainThreadQueue;

namespace {

// Generous: the tests never wait this long unless the queue is broken.
MainThreadQueue::Clock::time_point patience() { return MainThreadQueue::Clock::now() + 30s; }

// Spins until `queue` holds `count` jobs, so a test knows its workers have queued.
bool waitForPending(const MainThreadQueue& queue, size_t count) {
  // The deadline is fixed once before the loop, so it bounds the whole wait and not each turn.
  const auto deadline = patience();
  while (queue.pending() < count) {
    if (MainThreadQueue::Clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

TEST(MainThreadQueue, RunsTheJobAtOnceOnTheMainThreadAndKnowsWhichThreadThatIs) {
  MainThreadQueue queue;
  bool ran = false;
  // The last argument asks to wait for the job. On the main thread the job has to run directly,
  // since no other thread would pump the queue while this one waited.
  EXPECT_EQ(queue.runOnMainThread([&] { ran = true; }, true), JobResult::Done);
  EXPECT_TRUE(ran);
  EXPECT_EQ(queue.pending(), 0u);
  EXPECT_TRUE(queue.isMainThread());
  // The async policy forces a new thread; a deferred call would run inside get() on this same
  // thread and answer true.
  EXPECT_FALSE(std::async(std::launch::async, [&] { return queue.isMainThread(); }).get());
}

TEST(MainThreadQueue, TheHostQueueBelongsToTheThreadThatStartedTheProcess) {
  EXPECT_TRUE(cinema::GeIsMainThread());
  EXPECT_FALSE(std::async(std::launch::async, [] { return cinema::GeIsMainThread(); }).get());
}

TEST(MainThreadQueue, AWorkerWaitsUntilTheMainThreadHasRunItsJob) {
  // No time-out, and the host's "infinite" one, which must not overflow the clock.
  for (const std::optional<MainThreadQueue::Clock::duration> timeout :
       {std::optional<MainThreadQueue::Clock::duration>(), std::optional(MainThreadQueue::Clock::duration::max())}) {
    MainThreadQueue queue;
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    auto worker = std::async(std::launch::async, [&] {
      const JobResult result = queue.runOnMainThread([&] { ranOn = std::this_thread::get_id(); }, true, timeout);
      // Set only after the blocking call has returned, so the pump below ends when the worker has
      // been released, not merely when its job has run.
      returned = true;
      return result;
    });
    EXPECT_TRUE(queue.runUntil([&] { return returned.load(); }, patience()));
    EXPECT_EQ(worker.get(), JobResult::Done);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
  }
}

TEST(MainThreadQueue, JobsRunOneAtATimeInTheOrderTheyWereQueuedIncludingJobsQueuedByJobs) {
  MainThreadQueue queue;
  std::vector<int> order;
  // The worker passes false to queue without waiting and gets Pending back. Had it waited, the
  // join below would never return, because this thread would not be pumping.
  std::thread([&] {
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(queue.runOnMainThread([&order, &queue, i] {
        order.push_back(i);
        // Job 2 queues this one while 3 and 4 are already waiting, so it runs last, and the same
        // drain still picks it up and counts it: 5 jobs in all.
        if (i == 2) queue.enqueue([&order] { order.push_back(5); });
      }, false), JobResult::Pending);
    }
  }).join();
  EXPECT_TRUE(order.empty());  // nothing runs until the main thread pumps
  EXPECT_EQ(queue.drain(), 5u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(MainThreadQueue, ShutDownWakesEveryWaiterWithCancelledAndRunsNothingUntilReopened) {
  MainThreadQueue queue;
  std::atomic<int> ran{0};
  std::vector<std::future<JobResult>> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(std::async(std::launch::async, [&] { return queue.runOnMainThread([&] { ++ran; }, true); }));
  }
  // All three must be queued before the shutdown. A worker that came later would be refused at
  // once, also with Cancelled, and the test would not show that waiters are woken.
  ASSERT_TRUE(waitForPending(queue, 3));
  queue.shutdown();
  for (auto& waiter : waiters) EXPECT_EQ(waiter.get(), JobResult::Cancelled);
  EXPECT_EQ(queue.pending(), 0u);

  // Closed: later jobs are refused at once, on any thread, without waiting.
  EXPECT_EQ(std::async(std::launch::async, [&] { return queue.runOnMainThread([&] { ++ran; }, true); }).get(),
            JobResult::Cancelled);
  // Being on the main thread makes no exception: the closed queue refuses the job instead of
  // running it directly.
  EXPECT_EQ(queue.runOnMainThread([&] { ++ran; }, true), JobResult::Cancelled);
  EXPECT_EQ(queue.drain(), 0u);
  EXPECT_EQ(ran, 0);

  queue.reopen();
  EXPECT_EQ(queue.runOnMainThread([&] { ++ran; }, true), JobResult::Done);
  EXPECT_EQ(ran, 1);
}

TEST(MainThreadQueue, AJobRunningDuringShutDownFinishesAndItsWaiterSeesDone) {
  MainThreadQueue queue;
  bool secondRan = false;
  // This job closes the queue from inside itself. It is already running, so it ends as Done, while
  // the second is cancelled before its turn and the drain counts 1.
  const auto first = queue.enqueue([&] { queue.shutdown(); });
  const auto second = queue.enqueue([&] { secondRan = true; });
  // The waiters may start before or after the drain. Both orders give the same answers, because a
  // job's outcome can still be asked for once it has ended.
  auto firstWaiter = std::async(std::launch::async, [&] { return queue.waitFor(first); });
  auto secondWaiter = std::async(std::launch::async, [&] { return queue.waitFor(second); });
  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_EQ(firstWaiter.get(), JobResult::Done);
  EXPECT_EQ(secondWaiter.get(), JobResult::Cancelled);
  EXPECT_FALSE(secondRan);
}

TEST(MainThreadQueue, ATimedOutWaitLeavesTheJobQueuedUntilTheCallerCancelsIt) {
  MainThreadQueue queue;
  bool ran = false;
  const auto job = queue.enqueue([&] { ran = true; });
  // This thread blocks in get() and does not pump, so the job cannot run and the 20 ms must pass.
  EXPECT_EQ(std::async(std::launch::async, [&] { return queue.waitFor(job, 20ms); }).get(), JobResult::TimedOut);
  EXPECT_EQ(queue.status(job), JobResult::Pending);
  EXPECT_EQ(queue.pending(), 1u);

  EXPECT_TRUE(queue.cancel(job));
  // Only the call that really withdraws the job returns true; a second cancel finds it already
  // ended.
  EXPECT_FALSE(queue.cancel(job));
  EXPECT_EQ(queue.status(job), JobResult::Cancelled);
  EXPECT_EQ(queue.drain(), 0u);
  EXPECT_FALSE(ran);
}

TEST(MainThreadQueue, AFinishedJobCannotBeCancelledAndRunUntilGivesUpAtItsDeadline) {
  MainThreadQueue queue;
  const auto job = queue.enqueue([] {});
  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_FALSE(queue.cancel(job));
  // Waiting on the main thread is fine here because the job has already finished, so the call has
  // nothing to wait for.
  EXPECT_EQ(queue.waitFor(job), JobResult::Done);
  // The condition never holds, so only the deadline can end the loop, and the false result reports
  // that.
  EXPECT_FALSE(queue.runUntil([] { return false; }, MainThreadQueue::Clock::now() + 10ms));
}
