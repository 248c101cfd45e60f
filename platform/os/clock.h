// The steady clock and the sleeper behind every poll and wait of the system.
//
// Code that waits asks `clock()` for the time and sleeps through it, so tests can install a
// `ManualClock` and run minutes of polling in no real time. Any thread may call `clock()`;
// `setClock` is for test set-up, before the code under test runs.
#pragma once

#include <atomic>
#include <chrono>

namespace zv::os {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  virtual void sleepFor(std::chrono::milliseconds duration) = 0;
};

// The real steady clock; sleeps block the calling thread.
Clock& systemClock();

// The clock in use: the system clock unless a test installed another.
Clock& clock();

// Installs `replacement` (nullptr restores the system clock). The caller keeps it alive.
void setClock(Clock* replacement);

// A clock that moves only when slept on or advanced; each sleep returns at once.
class ManualClock : public Clock {
 public:
  TimePoint now() const override;
  void sleepFor(std::chrono::milliseconds duration) override;
  void advance(std::chrono::milliseconds duration);
  std::chrono::milliseconds slept() const;  // the sum of all sleeps so far

 private:
  std::atomic<std::chrono::milliseconds::rep> elapsedMs_{0};
  std::atomic<std::chrono::milliseconds::rep> sleptMs_{0};
};

// Installs a clock for the lifetime of the scope.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& replacement) { setClock(&replacement); }
  ~ScopedClock() { setClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace zv::os
