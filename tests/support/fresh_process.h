// A test that needs a process of its own (it covers something that happens once per process)
// runs its body in a fresh run of its test program:
//
//   TEST_F(Fixture, Name) {
//     if (!zv::test::runsInFreshProcess()) return;
//     ...  // the body, in the fresh run only
//   }
//
// In any other run (the whole program, shuffled or repeated) the call starts the program again
// for this one test, fails the test with that run's output when it fails, and returns false. In
// the fresh run it returns true.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "child_process.h"
#include "scoped_env.h"

namespace zv::test {

inline bool runsInFreshProcess() {
  constexpr const char* marker = "ZV_TEST_FRESH_PROCESS";  // names the test a fresh run is for
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  if (const char* freshFor = std::getenv(marker); freshFor != nullptr && name == freshFor) return true;
  const ScopedEnv mark(marker, name);
  const ChildResult run = runChild({"/proc/self/exe", "--gtest_filter=" + name}, ChildErrors::InOutput);
  EXPECT_EQ(run.exitCode, 0) << "the run of " << name << " in a fresh process:\n" << run.output;
  return false;
}

}  // namespace zv::test
