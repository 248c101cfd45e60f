// Ends the test program when the scope it guards does not end within a bound: a call that hangs
// for good fails the suite, naming what hung, instead of holding it. A bound on hanging for a
// broken build, not a speed goal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace zv::test {

class HangGuard {
 public:
  // `what` goes to standard error, on a line of its own, before the program aborts.
  HangGuard(std::chrono::seconds bound, std::string what)
      : what_(std::move(what)), thread_([this, bound](std::stop_token stop) {
          std::unique_lock lock(mutex_);
          if (!wake_.wait_for(lock, stop, bound, [] { return false; }) && !stop.stop_requested()) {
            std::fprintf(stderr, "%s\n", what_.c_str());
            std::abort();
          }
        }) {}
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace zv::test
