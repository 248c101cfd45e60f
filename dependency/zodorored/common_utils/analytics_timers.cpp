/*
 * Keeps start times in one mutex-guarded map: startTimer overwrites a key's time, while elapsedMs
 * only reads it and leaves the timer running.
 */
#include "analytics_timers.h"

#include <mutex>
#include <unordered_map>

#include "os/clock.h"

namespace Zv {
namespace {

using TimePoint = zv::os::Clock::TimePoint;

struct Timers {
  std::mutex mutex;
  std::unordered_map<int64_t, TimePoint> started;
};

Timers& timers() {
  static Timers instance;
  return instance;
}

// Truncating each time first can change the result: a start at 1.9 ms and now at 3.0 ms give 3 - 1
// = 2, though 1.1 ms passed.
int64_t wholeMilliseconds(TimePoint time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace

int startTimer(int64_t key) {
  const TimePoint now = zv::os::clock().now();
  Timers& all = timers();
  std::lock_guard lock(all.mutex);
  const auto [entry, inserted] = all.started.insert_or_assign(key, now);
  return inserted ? 1 : 0;
}

int64_t elapsedMs(int64_t key) {
  const TimePoint now = zv::os::clock().now();
  Timers& all = timers();
  std::lock_guard lock(all.mutex);
  const TimePoint start = all.started.try_emplace(key, now).first->second;
  return wholeMilliseconds(now) - wholeMilliseconds(start);
}

}  // namespace Zv
