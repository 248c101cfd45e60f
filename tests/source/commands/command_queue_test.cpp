/*
 * Checks a bounded queue of texts in which push refuses and counts what does not fit, and pop ends
 * empty-handed once its stop token is triggered.
 */
#include "commands/command_queue.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Zv;

TEST(CommandQueue, KeepsArrivalOrderAndDropsWhatExceedsItsCapacity) {
  CommandQueue queue(3);
  std::stop_source running;
  const bool expected[] = {true, true, true, false, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(queue.push("c" + std::to_string(i)), expected[i]) << i;
  EXPECT_EQ(queue.dropped(), 2u);
  EXPECT_EQ(queue.pop(running.get_token()), "c0");
  // The pop above freed one of the three places, so this push fits and the drop count stays at 2.
  EXPECT_TRUE(queue.push("c5"));
  EXPECT_EQ(queue.pop(running.get_token()), "c1");
  EXPECT_EQ(queue.pop(running.get_token()), "c2");
  EXPECT_EQ(queue.pop(running.get_token()), "c5");
  EXPECT_EQ(queue.dropped(), 2u);
}

TEST(CommandQueue, AStopEndsAWaitingTakerAndLeavesQueuedTextsUntaken) {
  CommandQueue queue(4);
  std::stop_source stop;
  // Starts with a value, so a later nullopt must have come from pop.
  std::optional<std::string> taken = "unset";
  std::thread taker([&] { taken = queue.pop(stop.get_token()); });
  stop.request_stop();
  taker.join();
  EXPECT_EQ(taken, std::nullopt);

  EXPECT_TRUE(queue.push("StartSync"));
  EXPECT_EQ(queue.pop(stop.get_token()), std::nullopt);
}
