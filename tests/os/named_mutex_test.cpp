/*
 * Checks a named mutex from both sides of a process boundary: tests take names here with create
 * and ask isHeld, while helper processes probe a name or hold it. The helper's exit code carries
 * the answer back. Each test declares its ScopedShmPrefix first, so mutexes still held at the end
 * are released before the prefix object is destroyed.
 */
#include "os/named_mutex.h"

#include <gtest/gtest.h>

#include "os/shared_memory.h"
#include "os_child.h"
#include "scoped_shm_prefix.h"
#include "temp_dir.h"

using zv::os::NamedMutex;

namespace {

// These must equal what the helper's probe-mutex returns. A helper that fails to start gives an
// empty optional, which matches neither.
constexpr int childSeesHeld = 1;
constexpr int childSeesFree = 0;

}  // namespace

TEST(NamedMutex, AnotherProcessSeesItHeldUntilReleased) {
  zv::test::ScopedShmPrefix prefix;
  auto mutex = NamedMutex::create("Do Zadi rov Ezoruz 4O");
  ASSERT_TRUE(mutex);
  EXPECT_EQ(zv::test::runOsChild({"probe-mutex", "Do Zadi rov Ezoruz 4O"}), childSeesHeld);
  EXPECT_EQ(zv::test::runOsChild({"probe-mutex", "Another name"}), childSeesFree);

  mutex.reset();
  EXPECT_EQ(zv::test::runOsChild({"probe-mutex", "Do Zadi rov Ezoruz 4O"}), childSeesFree);
#ifndef _WIN32  // a Windows object goes with its last handle by itself
  EXPECT_TRUE(prefix.objectsUnderPrefix().empty());
#endif
}

TEST(NamedMutex, IsFreedWhenTheHoldingProcessEnds) {
  zv::test::ScopedShmPrefix prefix;
  zv::test::TempDir dir;
  zv::test::RunningChild holder(zv::test::osChildPath, {"hold-mutex", "Marker", dir / "ready"}, dir / "ready");
  ASSERT_TRUE(holder.ready());
  // The helper creates its ready file only after taking the mutex, so there is no race here.
  EXPECT_TRUE(NamedMutex::isHeld("Marker"));

  // Killed, the holder never runs its release: the lock (on Windows the handle) goes with the
  // process.
  EXPECT_EQ(holder.stop(), 128 + SIGTERM);
  EXPECT_FALSE(NamedMutex::isHeld("Marker"));
  // A new holder can take the name over from the leftover object.
  auto mutex = NamedMutex::create("Marker");
  ASSERT_TRUE(mutex);
  EXPECT_EQ(zv::test::runOsChild({"probe-mutex", "Marker"}), childSeesHeld);
}

TEST(NamedMutex, StaysHeldWhileAnyHolderLives) {
  zv::test::ScopedShmPrefix prefix;
  EXPECT_FALSE(NamedMutex::isHeld("Marker"));
  auto first = NamedMutex::create("Marker");
  auto second = NamedMutex::create("Marker");
  ASSERT_TRUE(first && second);

  NamedMutex moved = std::move(*first);
  // Destroys the moved-from object, which must not release the hold that now belongs to moved.
  first.reset();
  EXPECT_TRUE(NamedMutex::isHeld("Marker"));
  second.reset();
  EXPECT_TRUE(NamedMutex::isHeld("Marker"));
  { NamedMutex ending = std::move(moved); }
  EXPECT_FALSE(NamedMutex::isHeld("Marker"));
#ifndef _WIN32
  EXPECT_TRUE(prefix.objectsUnderPrefix().empty());
#endif
}

TEST(NamedMutex, NeverMeetsAMappingOfTheSameName) {
  zv::test::ScopedShmPrefix prefix;
  auto mutex = NamedMutex::create("Status");
  ASSERT_TRUE(mutex);
  // With a minimum of 0 bytes, size cannot be the reason for the refusal.
  EXPECT_FALSE(zv::os::SharedMemory::open("Status", 0));
}
