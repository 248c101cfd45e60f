// The host's parallel loop in a process that may use fewer processors than the machine has (as
// in a container or under taskset): it asks for no more workers than the process may use, so
// TBB has nothing to warn about. The loop runs in a helper process started with a reduced CPU
// affinity, which it inherits from the thread that starts it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "scoped_affinity.h"

namespace {

// Runs the helper with `workers` as its argument on the first `cpus` CPUs; its output with its
// errors.
zv::test::ChildResult runOnCpus(size_t cpus, int workers) {
  const zv::test::ScopedAffinity affinity(cpus);
  return zv::test::runChild({ZV_HOST_PARALLEL_CHILD_PATH, std::to_string(workers)}, zv::test::ChildErrors::InOutput);
}

TEST(ParallelLoopAffinity, AsksForNoMoreWorkersThanTheProcessMayUse) {
  struct Case {
    size_t cpus;
    int setWorkers;       // 0: the default
    std::string printed;  // the worker count the loop was given
  };
  const Case cases[] = {
      {1, 0, "workers 1\n"},
      {2, 0, "workers 2\n"},
      // A larger count set on purpose keeps its worker indices; the loop still runs on no more
      // threads than the process may use.
      {1, 4, "workers 4\n"},
  };
  // Fewer processors than this process has is the point: with one alone there is nothing to show.
  const size_t available = zv::test::allowedCpus().size();
  if (available < 2) GTEST_SKIP() << "this process may use only one processor";
  for (const Case& c : cases) {
    if (c.cpus >= available) continue;
    const zv::test::ChildResult result = runOnCpus(c.cpus, c.setWorkers);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, c.printed) << c.cpus << " processors, " << c.setWorkers << " workers set";
  }
}

}  // namespace
