/*
 * Runs parallelFor with bodies that record the chunks they receive, then checks the record on the
 * calling thread once the call has returned. Between them the tests cover the split into chunks,
 * the choice of thread and the path of an exception.
 */
#include "os/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using zv::os::parallelFor;

TEST(ParallelFor, CoversEveryIndexExactlyOnce) {
  struct Case {
    size_t count;
    size_t grain;
  };
  // The pairs cover an empty loop, a grain of 0, uneven division (1000 = 142 * 7 + 6) and a count
  // just above the grain.
  const Case cases[] = {{0, 1}, {1, 1}, {1, 0}, {2, 1}, {1000, 1}, {1000, 7}, {1000, 999}, {1000, 1000},
                        {1001, 1000}, {100000, 64}, {100000, zv::os::defaultParallelGrain}};
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> visits(c.count);
    std::atomic<bool> badChunk{false};
    parallelFor(
        c.count,
        [&](size_t begin, size_t end) {
          // For a count of 0 no range passes this check, so an empty loop must not call the body.
          if (begin >= end || end > c.count) badChunk = true;
          for (size_t i = begin; i < end && i < c.count; ++i) ++visits[i];
        },
        c.grain);
    EXPECT_FALSE(badChunk) << c.count << " / " << c.grain;
    for (size_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(visits[i], 1) << "index " << i << " of " << c.count << " / " << c.grain;
    }
  }
}

TEST(ParallelFor, RunsASmallLoopAsOneChunkOnTheCallingThread) {
  // Recorded without a lock, which relies on the single call on this thread that the test expects.
  std::vector<std::pair<size_t, size_t>> chunks;
  std::thread::id runner;
  parallelFor(
      100,
      [&](size_t begin, size_t end) {
        chunks.emplace_back(begin, end);
        runner = std::this_thread::get_id();
      },
      100);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks.front(), std::make_pair(size_t{0}, size_t{100}));
  EXPECT_EQ(runner, std::this_thread::get_id());
}

TEST(ParallelFor, SplitsALargeLoopIntoChunksNoSmallerThanHalfTheGrain) {
  std::mutex mutex;
  std::vector<size_t> sizes;
  parallelFor(
      10000,
      [&](size_t begin, size_t end) {
        std::lock_guard lock(mutex);
        sizes.push_back(end - begin);
      },
      100);
  EXPECT_GT(sizes.size(), 1u);
  for (size_t size : sizes) EXPECT_GE(size, 50u);
}

TEST(ParallelFor, RethrowsAnExceptionFromTheBody) {
  const auto run = [] {
    parallelFor(
        10000,
        [](size_t begin, size_t end) {
          // Index 5000 lies in one chunk, so a single call throws.
          if (begin <= 5000 && 5000 < end) throw std::runtime_error("index 5000");
        },
        16);
  };
  EXPECT_THROW(run(), std::runtime_error);
}
