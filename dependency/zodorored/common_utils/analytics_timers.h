// Millisecond timers for the durations the analytics events report: one process-wide map from a
// 64-bit key to the time its timer started, on the clock of os/clock.h (so tests can move time).
//
// Thread: any (the map has its own lock); the plug-in calls them on the host's main thread.
#pragma once

#include <cstdint>

namespace Zv {

// Starts the key's timer, or restarts it when it is running. 1 for a new key, 0 for a restart.
int startTimer(int64_t key);

// Whole milliseconds since the key's timer started: the start and now are each truncated to
// whole milliseconds before the subtraction. A key that was never started starts its timer
// now and gives 0.
int64_t elapsedMs(int64_t key);

}  // namespace Zv
