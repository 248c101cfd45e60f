/*
 * Drives an array that either owns 64-byte-aligned storage or views memory held elsewhere, and
 * checks when it passes from one state to the other. Borrowing, sharing and copying make a view;
 * resize, resizeDiscard, makeOwned and access through at end it, while clear and shrinkToFit leave
 * it. A viewed buffer must outlive its view, so the tests declare it first. The last test covers
 * the owned array, which grows alike but copies its elements at once.
 */
#include "memory/aligned_array.h"
#include "memory/owned_array.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

// Three of these take 36 bytes, which is no multiple of 64, so the rounding of allocations shows.
struct Float3 {
  float x, y, z;
};

bool isCacheAligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }

std::array<int, 10> tenInts() {
  std::array<int, 10> values;
  std::iota(values.begin(), values.end(), 1);
  return values;
}

}  // namespace

TEST(AlignedArray, PushBackFromEmptyDoublesCapacityInAlignedStorage) {
  mu::AlignedArray<int> array;
  std::vector<std::uint64_t> capacities;
  for (int i = 0; i < 5; ++i) {
    array.push_back(i);
    capacities.push_back(array.capacity());
  }
  // The first push allocates one element, and a push into a full array doubles: the third finds 2
  // full and gets 4, the fifth gets 8.
  EXPECT_EQ(capacities, (std::vector<std::uint64_t>{1, 2, 4, 4, 8}));
  EXPECT_TRUE(isCacheAligned(array.cdata()));
  EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(AlignedArray, ReserveOwnedGrowsToTheLargerOfRequestAndTwiceTheSize) {
  struct Case {
    std::uint64_t capacity, request, expected;
  };
  // With 10 elements, a request of 15 loses to twice the size, 20, and 50 wins over it. A capacity
  // of 100 already holds 15 and stays.
  for (const Case c : {Case{10, 15, 20}, Case{10, 50, 50}, Case{100, 15, 100}}) {
    mu::AlignedArray<int> array;
    // Sets the capacity; the smaller resize after it lowers only the size.
    array.resize(c.capacity);
    array.resize(10);
    array.reserveOwned(c.request);
    EXPECT_EQ(array.capacity(), c.expected) << c.capacity << " reserve " << c.request;
    EXPECT_EQ(array.size(), 10u);
  }
}

TEST(AlignedArray, PushBackOfItsOwnElementSurvivesGrowth) {
  mu::AlignedArray<int> array;
  array.push_back(42);
  array.push_back(array[0]);  // the storage holding the argument is replaced on the way
  EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{42, 42}));
}

TEST(AlignedArray, ResizeOfAViewCopiesTheViewedElementsFirst) {
  auto buffer = tenInts();
  mu::AlignedArray<int> array;
  array.borrow(buffer.data(), buffer.size());
  array.resize(5);
  buffer[0] = -1;
  EXPECT_FALSE(array.isView());
  // All ten viewed elements were copied before the size fell to 5, hence 10 and not 5.
  EXPECT_EQ(array.capacity(), 10u);
  EXPECT_EQ(std::vector<int>(array.cbegin(), array.cend()), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(AlignedArray, ResizeDiscardOfAViewForgetsItWithoutCopying) {
  auto buffer = tenInts();
  mu::AlignedArray<int> array;
  array.borrow(buffer.data(), buffer.size());
  array.resizeDiscard(8);
  EXPECT_FALSE(array.isView());
  EXPECT_NE(array.cdata(), buffer.data());
  EXPECT_EQ(array.size(), 8u);
  EXPECT_EQ(array.capacity(), 8u);
  EXPECT_EQ(buffer, tenInts());
}

TEST(AlignedArray, ClearAndShrinkToFitLeaveAViewAlone) {
  auto buffer = tenInts();
  mu::AlignedArray<int> array;
  array.borrow(buffer.data(), buffer.size());
  array.clear();
  EXPECT_TRUE(array.isView());
  EXPECT_EQ(array.cdata(), buffer.data());
  EXPECT_EQ(array.size(), 10u);
  EXPECT_EQ(array.capacity(), 10u);

  // resetSize empties the view, which clear does not, yet the array still points at the buffer.
  array.resetSize();
  array.shrinkToFit();
  EXPECT_TRUE(array.isView());
  EXPECT_EQ(array.size(), 0u);
  EXPECT_EQ(array.cdata(), buffer.data());
}  // destroying the view frees nothing (AddressSanitizer would report a bad free)

TEST(AlignedArray, CopiesShareUntilWrittenThenOwnTheirElements) {
  mu::AlignedArray<int> source;
  for (int i = 0; i < 3; ++i) source.push_back(i);
  mu::AlignedArray<int> copy = source;
  EXPECT_TRUE(copy.isView());
  EXPECT_EQ(copy.cdata(), source.cdata());

  // at hands out a writable reference, so it first copies the shared elements; the write then
  // misses the source.
  copy.at(0) = 7;
  EXPECT_FALSE(copy.isView());
  EXPECT_NE(copy.cdata(), source.cdata());
  EXPECT_EQ(source[0], 0);
  EXPECT_EQ(std::vector<int>(copy.cbegin(), copy.cend()), (std::vector<int>{7, 1, 2}));
}

TEST(AlignedArray, ChangingAnOwnedSourceInPlaceShowsThroughAShare) {
  mu::AlignedArray<int> source;
  source.push_back(1);
  mu::AlignedArray<int> copy;
  copy.share(source);
  // The source owns its storage, so at writes in place and the share sees it. Growing the source
  // would replace that storage and leave the share behind.
  source.at(0) = 5;
  EXPECT_EQ(copy[0], 5);
}

TEST(AlignedArray, MakeOwnedOfAnEmptyViewLeavesAnOwnedEmptyArray) {
  int one = 1;
  mu::AlignedArray<int> array;
  // A valid pointer with no elements: makeOwned has nothing to copy but must still end the view.
  array.borrow(&one, 0);
  array.makeOwned();
  EXPECT_FALSE(array.isView());
  EXPECT_EQ(array.size(), 0u);
}

TEST(AlignedArray, SwapIntoAViewNeverFreesTheViewedMemory) {
  auto buffer = tenInts();
  mu::AlignedArray<int> receiver;
  receiver.borrow(buffer.data(), buffer.size());
  mu::AlignedArray<int> other;
  other.push_back(9);
  // Ownership has to travel with the pointer, or other would later free the stack buffer.
  receiver.swap(other);
  EXPECT_FALSE(receiver.isView());
  EXPECT_EQ(receiver.size(), 1u);
  EXPECT_TRUE(other.isView());
  EXPECT_EQ(other.cdata(), buffer.data());
}  // both destroyed: the stack buffer must not reach the aligned free

TEST(AlignedArray, AllocationsAreRequestedInMultiplesOf64Bytes) {
  EXPECT_EQ(mu::alignedAllocationSize(3 * sizeof(Float3), 64), 64u);
  EXPECT_EQ(mu::alignedAllocationSize(64, 64), 64u);
  EXPECT_EQ(mu::alignedAllocationSize(65, 64), 128u);
  mu::AlignedArray<Float3> points;
  points.resize(3);
  EXPECT_EQ(points.capacity(), 3u);  // the element count asked for, not the rounded bytes
  EXPECT_TRUE(isCacheAligned(points.cdata()));
}

TEST(AlignedArray, AnImpossibleSizeThrowsInsteadOfWritingThroughNull) {
  mu::AlignedArray<Float3> points;
  // 2^62 elements of 12 bytes wrap to exactly 0 in 64 bits, so the size must be checked before
  // multiplying.
  EXPECT_THROW(points.resize(std::uint64_t{1} << 62), std::bad_alloc);
  EXPECT_EQ(points.size(), 0u);
}

TEST(OwnedArray, GrowsLikeTheAlignedArrayAndCopiesDeeply) {
  mu::OwnedArray<int> array;
  array.resize(10);
  std::iota(array.begin(), array.end(), 0);
  array.reserve(15);
  EXPECT_EQ(array.capacity(), 20u);
  array.push_back(10);
  EXPECT_EQ(array[10], 10);
  mu::OwnedArray<int> copy = array;
  copy[0] = 99;
  EXPECT_EQ(array[0], 0);
  // Discarding allocates just the 50 asked for, without the doubling of reserve.
  array.resizeDiscard(50);
  EXPECT_EQ(array.capacity(), 50u);
  EXPECT_TRUE(isCacheAligned(array.data()));
}
