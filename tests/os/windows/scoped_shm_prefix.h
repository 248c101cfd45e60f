// Gives one test its own shared-memory namespace: ZV_SHM_PREFIX is set to a prefix unique to this
// process and test for the lifetime of the scope (the Windows form of
// tests/support/scoped_shm_prefix.h; a Windows object goes with its last handle, so nothing is
// left under the prefix to remove).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "scoped_env.h"

namespace zv::test {

class ScopedShmPrefix {
 public:
  ScopedShmPrefix() : prefix_(uniquePrefix()), env_("ZV_SHM_PREFIX", prefix_) {}
  ScopedShmPrefix(const ScopedShmPrefix&) = delete;
  ScopedShmPrefix& operator=(const ScopedShmPrefix&) = delete;

  const std::string& prefix() const { return prefix_; }

 private:
  static std::string uniquePrefix() {
    static int counter = 0;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string testName = test ? test->name() : "";
    std::replace(testName.begin(), testName.end(), '/', '_');  // parameterised test names hold '/'
    return "zvtest-" + std::to_string(GetCurrentProcessId()) + "-" + testName + "-" + std::to_string(counter++) + "-";
  }

  std::string prefix_;
  ScopedEnv env_;
};

}  // namespace zv::test
