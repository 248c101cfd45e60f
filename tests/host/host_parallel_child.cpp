// The other process of the parallel loop's tests: runs the host's parallel loop with the worker
// count given as its argument (0: the default) and prints "workers N", the count the loop was
// given. Exits 1 when the loop did not cover every index once.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host_parallel.h"

int main(int argc, char** argv) {
  if (argc > 1) cinema::setWorkerCount(std::atoi(argv[1]));
  constexpr int32_t count = 20'000;
  std::vector<std::atomic<int>> hits(count);
  cinema::parallelLoop(count, 16, [&](int32_t begin, int32_t end, int32_t) {
    for (int32_t i = begin; i < end; ++i) ++hits[i];
  });
  for (const auto& hit : hits) {
    if (hit != 1) return 1;
  }
  std::printf("workers %d\n", cinema::workerCount());
  return 0;
}
