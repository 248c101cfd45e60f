/*
 * Checks when the array leaves its inline store, how far it grows, and that its items survive the
 * moves.
 */
#include "wxml/grow_array.h"

#include <gtest/gtest.h>

namespace wxml {
namespace {

TEST(GrowArray, StaysInlineUpToItsInlineSizeThenDoublesTheRequest) {
  GrowArray<int, 4> array;
  for (int i = 0; i < 4; ++i) array.push(i);
  EXPECT_TRUE(array.usesInlineStore());
  EXPECT_EQ(array.capacity(), 4u);

  array.push(4);
  EXPECT_FALSE(array.usesInlineStore());
  EXPECT_EQ(array.capacity(), 10u);  // room for 5 requested, twice that allocated
  ASSERT_EQ(array.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(array[i], i);
}

TEST(GrowArray, KeepsItemsAcrossSeveralMovesBetweenStores) {
  GrowArray<char16_t, 2> array;
  for (int i = 0; i < 1000; ++i) array.push(static_cast<char16_t>(u'a' + i % 26));
  // The block is the new tail, indexes 1000 to 1002. With doubled requests the capacity runs 2, 6,
  // 14, 30 and so on to 1022, so 1003 items fit.
  char16_t* block = array.pushArr(3);
  block[0] = u'x';
  block[1] = u'y';
  block[2] = u'z';
  ASSERT_EQ(array.size(), 1003u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(array[i], u'a' + i % 26) << i;
  EXPECT_EQ(array[1002], u'z');
  EXPECT_GE(array.capacity(), 1003u);
}

TEST(GrowArray, EnsureCapacityDoesNothingWhenThereIsRoom) {
  GrowArray<int, 8> array;
  array.ensureCapacity(8);
  EXPECT_TRUE(array.usesInlineStore());
  array.ensureCapacity(9);
  // Nine requested, doubled to 18; asking for exactly 18 next must not grow it again.
  EXPECT_EQ(array.capacity(), 18u);
  array.ensureCapacity(18);
  EXPECT_EQ(array.capacity(), 18u);
}

}  // namespace
}  // namespace wxml
