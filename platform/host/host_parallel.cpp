#include "host_parallel.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace cinema {

namespace {

std::atomic<int32_t> chosenWorkers{0};  // 0: the machine's count

int32_t machineWorkers() {
  const unsigned threads = std::thread::hardware_concurrency();
  return threads > 0 ? static_cast<int32_t>(threads) : 1;
}

// One arena per worker count, kept between loops; a loop holds its own reference so a change of
// the count while it runs does not free its arena.
std::shared_ptr<tbb::task_arena> arenaFor(int32_t workers) {
  static std::mutex mutex;
  static std::shared_ptr<tbb::task_arena> arena;
  std::lock_guard lock(mutex);
  if (!arena || arena->max_concurrency() != workers) arena = std::make_shared<tbb::task_arena>(workers);
  return arena;
}

}  // namespace

void parallelLoop(int32_t count, int32_t granularity, const ChunkBody& body) {
  if (count <= 0) return;
  const int64_t chunk = std::max<int32_t>(granularity, 1);
  const int64_t chunks = (count + chunk - 1) / chunk;
  const auto run = [&](int64_t index, int32_t worker) {
    const auto begin = static_cast<int32_t>(index * chunk);
    const auto end = static_cast<int32_t>(std::min<int64_t>(count, (index + 1) * chunk));
    body(begin, end, worker);
  };

  const int32_t workers = workerCount();
  if (workers == 1 || chunks == 1) {
    for (int64_t index = 0; index < chunks; ++index) run(index, 0);
    return;
  }
  // Inside the arena the thread index lies in [0, workers): the caller and the arena's workers.
  // Exceptions from a chunk cancel the loop and are rethrown by parallel_for and execute.
  const std::shared_ptr<tbb::task_arena> arena = arenaFor(workers);
  arena->execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<int64_t>(0, chunks, 1),
        [&](const tbb::blocked_range<int64_t>& range) {
          const int32_t worker = tbb::this_task_arena::current_thread_index();
          for (int64_t index = range.begin(); index < range.end(); ++index) run(index, worker);
        },
        tbb::simple_partitioner());
  });
}

int32_t workerCount() {
  const int32_t chosen = chosenWorkers.load();
  return chosen > 0 ? chosen : machineWorkers();
}

void setWorkerCount(int32_t count) { chosenWorkers.store(std::max<int32_t>(count, 0)); }

}  // namespace cinema
