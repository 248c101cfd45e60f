/*
 * Installs a manual clock for one scope, where sleeping and advancing both move the time but only
 * sleeping adds to the slept total, then expects the system clock back.
 */
#include "os/clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Clock, ManualClockMovesOnlyWhenSleptOrAdvancedAndIsUsedWhileInstalled) {
  zv::os::ManualClock manual;
  {
    zv::os::ScopedClock scope(manual);
    const auto start = zv::os::clock().now();
    zv::os::clock().sleepFor(300ms);
    manual.advance(50ms);
    EXPECT_EQ(zv::os::clock().now() - start, 350ms);
    EXPECT_EQ(manual.slept(), 300ms);
  }
  EXPECT_EQ(&zv::os::clock(), &zv::os::systemClock());
}
