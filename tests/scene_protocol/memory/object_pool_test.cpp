#include "memory/object_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Each test uses its own pooled type, so pools never carry objects from one test to the next;
// they may carry a test's objects into its next run in the same process (--gtest_repeat).
template <int Tag>
struct Probe {
  static inline std::atomic<int> alive{0};
  Probe() { ++alive; }
  ~Probe() { --alive; }
  void clear() {
    value = 0;
    ++clears;
  }
  int value = 0;
  int clears = 0;
};

// A type whose objects go back to the pool unchanged, as property infos do.
struct Unreset {
  void clear() { value = -1; }
  int value = 0;
};

}  // namespace

template <>
struct ms::PoolReset<Unreset> {
  static void apply(Unreset&) {}
};

TEST(ObjectPool, CreateAfterReleaseReusesTheLastReleasedObjectReset) {
  using P = Probe<1>;
  auto first = ms::acquire<P>();
  auto second = ms::acquire<P>();
  first->value = 5;
  second->value = 6;
  P* firstRaw = first.get();
  P* secondRaw = second.get();
  const int firstClears = first->clears;  // not 0 when an earlier run released it
  second.reset();
  first.reset();

  auto again = ms::acquire<P>();
  EXPECT_EQ(again.get(), firstRaw);  // last released, first reused
  EXPECT_EQ(again->value, 0);
  EXPECT_EQ(again->clears, firstClears + 1);
  EXPECT_EQ(ms::acquire<P>().get(), secondRaw);
}

TEST(ObjectPool, ATypeWithoutResetComesBackAsItWasReleased) {
  auto info = ms::acquire<Unreset>();
  info->value = 42;
  Unreset* raw = info.get();
  info.reset();
  auto again = ms::acquire<Unreset>();
  EXPECT_EQ(again.get(), raw);
  EXPECT_EQ(again->value, 42);
}

TEST(ObjectPool, ReleaseOnAnotherThreadReturnsToTheSamePool) {
  using P = Probe<2>;
  auto object = ms::acquire<P>();
  P* raw = object.get();
  std::thread([held = std::move(object)]() mutable { held.reset(); }).join();
  EXPECT_EQ(ms::ObjectPool<P>::instance().freeCount(), 1u);
  EXPECT_EQ(ms::acquire<P>().get(), raw);
}

TEST(ObjectPool, MoreCreatesThanFreeObjectsConstructNewOnesAndAllComeBack) {
  using P = Probe<3>;
  std::vector<std::shared_ptr<P>> held;
  for (int i = 0; i < 3; ++i) held.push_back(ms::acquire<P>());
  held.clear();
  for (int i = 0; i < 5; ++i) held.push_back(ms::acquire<P>());
  EXPECT_EQ(P::alive, 5);
  held.clear();
  EXPECT_EQ(ms::ObjectPool<P>::instance().freeCount(), 5u);
  EXPECT_EQ(P::alive, 5);
}


TEST(ObjectPool, ConcurrentCreateAndReleaseKeepEveryObjectAccountedFor) {
  using P = Probe<5>;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        auto a = ms::acquire<P>();
        auto b = ms::acquire<P>();
        a->value = i;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(static_cast<std::size_t>(P::alive.load()), ms::ObjectPool<P>::instance().freeCount());
  EXPECT_LE(P::alive, 8);
}

namespace {

struct Announced {
  ~Announced() { std::fputs("freed\n", stderr); }
  void clear() {}
};

// A long-lived static that still holds a pooled object when the process ends, like the scene
// sender's lists.
struct StaticHolder {
  std::shared_ptr<Announced> item;
};

// A check in a death test's child, where a failed EXPECT would not reach the parent: the first
// that does not hold ends the child with its text.
void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "failed: %s\n", what);
  std::_Exit(1);
}

void shutDownAFreshPool() {
  using P = Probe<4>;
  auto& pool = ms::ObjectPool<P>::instance();
  auto held = ms::acquire<P>();
  ms::acquire<P>().reset();
  check(P::alive == 2, "one object held and one free");

  pool.shutdown();
  check(pool.isShutDown(), "the pool is shut down");
  check(P::alive == 1, "only the held object is left, untouched");
  held.reset();
  check(P::alive == 0 && pool.freeCount() == 0, "a release after the shutdown deletes the object");

  ms::acquire<P>().reset();
  check(P::alive == 0, "a closed pool still serves, without keeping anything");
  pool.shutdown();
  check(pool.isShutDown() && P::alive == 0, "a second shutdown changes nothing");
  std::exit(0);
}

}  // namespace

// A shutdown closes the pool for the rest of the process, so a second run of this test in one
// process (--gtest_repeat) would find it closed from the start: the test runs in a process of its
// own, which the threadsafe death test style starts anew from this program.
TEST(ObjectPoolDeathTest, ShutdownFreesTheFreeListAndLaterReleasesDeleteDirectly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(shutDownAFreshPool(), testing::ExitedWithCode(0), "^$");
}

TEST(ObjectPoolDeathTest, StaticsReleasingAtExitNeverTouchAFreedPool) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static StaticHolder before;  // destroyed after the pools close: its object is deleted
        before.item = ms::acquire<Announced>();
        static StaticHolder after;  // destroyed before: its object goes back, then is freed
        after.item = ms::acquire<Announced>();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^freed\nfreed\n$");
}
