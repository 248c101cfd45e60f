#include "host_parallel.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace cinema {

namespace {

std::atomic<int32_t> chosenWorkers{0};  // 0: the processors the process may use

// The processors this process may run on, as TBB counts them: its CPU affinity, so a container's
// or taskset's share rather than the machine's. An arena asking for more gets no more threads,
// only TBB's warning that the number of workers is limited.
int32_t usableProcessors() { return std::max(tbb::info::default_concurrency(), 1); }

// One arena per thread count, kept between loops; a loop holds its own reference so a change of
// the count while it runs does not free its arena.
std::shared_ptr<tbb::task_arena> arenaFor(int32_t threads) {
  static std::mutex mutex;
  static std::shared_ptr<tbb::task_arena> arena;
  std::lock_guard lock(mutex);
  if (!arena || arena->max_concurrency() != threads) arena = std::make_shared<tbb::task_arena>(threads);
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

  // A larger count set on purpose keeps its worker indices, but runs on no more threads than the
  // process may use.
  const int32_t threads = std::min(workerCount(), usableProcessors());
  if (threads == 1 || chunks == 1) {
    for (int64_t index = 0; index < chunks; ++index) run(index, 0);
    return;
  }
  // Inside the arena the thread index lies in [0, threads): the caller and the arena's workers.
  // Exceptions from a chunk cancel the loop and are rethrown by parallel_for and execute.
  const std::shared_ptr<tbb::task_arena> arena = arenaFor(threads);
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
  return chosen > 0 ? chosen : usableProcessors();
}

void setWorkerCount(int32_t count) { chosenWorkers.store(std::max<int32_t>(count, 0)); }

}  // namespace cinema
