// Gives one test its own shared-memory namespace: ZV_SHM_PREFIX is set to a prefix unique to this
// process and test for the lifetime of the scope. At the end every object left under the prefix
// is removed, so neither parallel test runs nor a failed test leave anything behind.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scoped_env.h"

namespace zv::test {

class ScopedShmPrefix {
 public:
  ScopedShmPrefix() : prefix_(uniquePrefix()), env_("ZV_SHM_PREFIX", prefix_) {}
  ~ScopedShmPrefix() {
    for (const auto& name : objectsUnderPrefix()) ::shm_unlink(("/" + name).c_str());
  }
  ScopedShmPrefix(const ScopedShmPrefix&) = delete;
  ScopedShmPrefix& operator=(const ScopedShmPrefix&) = delete;

  const std::string& prefix() const { return prefix_; }

  // The names (without the leading slash) of the objects that exist under the prefix.
  std::vector<std::string> objectsUnderPrefix() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix_)) names.push_back(name);
    }
    return names;
  }

 private:
  static std::string uniquePrefix() {
    static int counter = 0;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string testName = test ? test->name() : "";
    std::replace(testName.begin(), testName.end(), '/', '_');  // parameterised test names hold '/'
    return "zvtest-" + std::to_string(::getpid()) + "-" + testName + "-" + std::to_string(counter++) + "-";
  }

  std::string prefix_;
  ScopedEnv env_;
};

}  // namespace zv::test
