// The CPUs a thread may run on, and a scope that holds the calling thread to fewer of them: the
// programs it starts meanwhile inherit that affinity, as under taskset, so a test can run a child
// process on one processor of a larger machine.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>

#include <cstddef>
#include <vector>

namespace zv::test {

// The CPUs the calling thread may run on, in ascending order.
inline std::vector<int> allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// Holds the calling thread to the first `cpus` CPUs it may use until the scope ends; programs
// it starts meanwhile keep that affinity.
class ScopedAffinity {
 public:
  explicit ScopedAffinity(size_t cpus) {
    CPU_ZERO(&own_);
    sched_getaffinity(0, sizeof own_, &own_);
    cpu_set_t reduced;
    CPU_ZERO(&reduced);
    const std::vector<int> allowed = allowedCpus();
    for (size_t i = 0; i < cpus && i < allowed.size(); ++i) CPU_SET(allowed[i], &reduced);
    EXPECT_EQ(sched_setaffinity(0, sizeof reduced, &reduced), 0);
  }
  ~ScopedAffinity() { sched_setaffinity(0, sizeof own_, &own_); }
  ScopedAffinity(const ScopedAffinity&) = delete;
  ScopedAffinity& operator=(const ScopedAffinity&) = delete;

 private:
  cpu_set_t own_;
};

}  // namespace zv::test
