/*
 * Routes time queries and sleeps through one replaceable global pointer, falling back to the
 * steady clock while it is null. The manual clock counts milliseconds in atomics and never blocks.
 */
#include "clock.h"

#include <thread>

namespace zv::os {
namespace {

class SteadyClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void sleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

std::atomic<Clock*> installedClock{nullptr};

}  // namespace

Clock& systemClock() {
  static SteadyClock steady;
  return steady;
}

Clock& clock() {
  // Pairs with the release store in setClock, so a thread that sees the replacement also sees its
  // construction.
  Clock* current = installedClock.load(std::memory_order_acquire);
  return current ? *current : systemClock();
}

void setClock(Clock* replacement) { installedClock.store(replacement, std::memory_order_release); }

Clock::TimePoint ManualClock::now() const {
  return TimePoint{} + std::chrono::milliseconds(elapsedMs_.load());
}

void ManualClock::sleepFor(std::chrono::milliseconds duration) {
  // Sleeping 200 ms and then advancing 50 gives slept 200, elapsed 250.
  sleptMs_ += duration.count();
  advance(duration);
}

void ManualClock::advance(std::chrono::milliseconds duration) { elapsedMs_ += duration.count(); }

std::chrono::milliseconds ManualClock::slept() const { return std::chrono::milliseconds(sleptMs_.load()); }

}  // namespace zv::os
