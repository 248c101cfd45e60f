/*
 * Drives MemPoolT by allocating, marking and releasing items, then compares its block, live and
 * untracked counters with the pointers it returned. Each test that allocates builds its own pool,
 * so counts start from zero.
 */
#include "wxml/mem_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace wxml {
namespace {

// Only whole items count: 1024 / 120 is 8 with 64 bytes left over, and 1024 / 2048 would be 0
// without the lower limit of one.
TEST(MemPool, BlocksHoldAsManyItemsAsFitInOneKilobyte) {
  EXPECT_EQ(MemPoolT<64>::kItemsPerBlock, 16u);
  EXPECT_EQ(MemPoolT<120>::kItemsPerBlock, 8u);
  EXPECT_EQ(MemPoolT<2048>::kItemsPerBlock, 1u);  // an item larger than a block still gets one
}

TEST(MemPool, HandsOutDistinctAlignedZeroedItemsAndAddsBlocksOnDemand) {
  MemPoolT<40> pool;
  std::vector<unsigned char*> items;
  // One item more than three full blocks hold, so a fourth block must be opened.
  const std::size_t count = 3 * MemPoolT<40>::kItemsPerBlock + 1;
  for (std::size_t i = 0; i < count; ++i) items.push_back(static_cast<unsigned char*>(pool.allocate()));

  EXPECT_EQ(pool.blockCount(), 4u);
  EXPECT_EQ(pool.liveItems(), count);
  EXPECT_EQ(std::set<unsigned char*>(items.begin(), items.end()).size(), count);
  // In address order, checking neighbouring pairs is enough to rule out overlap between any two
  // items.
  std::sort(items.begin(), items.end());
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(items[i]) % alignof(void*), 0u);
    if (i + 1 < count) {
      EXPECT_GE(items[i + 1] - items[i], 40) << "items overlap";
    }
    // Only the free-list link was ever written into a fresh item.
    EXPECT_TRUE(std::all_of(items[i] + sizeof(void*), items[i] + 40, [](unsigned char b) { return b == 0; }));
  }
}

TEST(MemPool, ReleasedItemsAreReusedBeforeANewBlock) {
  MemPoolT<32> pool;
  void* first = pool.allocate();
  void* second = pool.allocate();
  pool.release(first);
  pool.release(second);
  EXPECT_EQ(pool.liveItems(), 0u);
  EXPECT_EQ(pool.allocate(), second);  // last released, first reused
  EXPECT_EQ(pool.allocate(), first);
  EXPECT_EQ(pool.blockCount(), 1u);
}

TEST(MemPool, CountsItemsTheTreeNeverTookOver) {
  MemPoolT<32> pool;
  void* kept = pool.allocate();
  void* dropped = pool.allocate();
  // The call takes no pointer, so it counts items instead of identifying them. Releasing dropped
  // lowers the live count but leaves it counted as never marked.
  pool.markTracked();  // kept went into a tree
  pool.release(dropped);
  EXPECT_EQ(pool.liveItems(), 1u);
  EXPECT_EQ(pool.untrackedItems(), 1u);
  pool.release(kept);
}

}  // namespace
}  // namespace wxml
