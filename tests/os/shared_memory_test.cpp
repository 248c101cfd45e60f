#include "os/shared_memory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <span>
#include <string>

#include "foreign_shm_object.h"
#include "os_child.h"
#include "scoped_shm_prefix.h"
#include "temp_dir.h"

using zv::os::SharedMemory;
using zv::os::sharedMemoryObjectName;

namespace {

constexpr int childRefused = 3;

std::string contents(const SharedMemory& memory) {
  return std::string(reinterpret_cast<const char*>(memory.data()), memory.size());
}

void fill(SharedMemory& memory, const std::string& text) {
  ASSERT_LE(text.size(), memory.size());
  std::memcpy(memory.data(), text.data(), text.size());
}

}  // namespace

TEST(SharedMemoryName, IsPrefixedSlashFreeAndWithinNameMax) {
  zv::test::ScopedEnv prefix("ZV_SHM_PREFIX", "pre/fix\\-");
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"E35404FC215ED0F65A4EC1CCBB898CC8", "/pre_fix_-E35404FC215ED0F65A4EC1CCBB898CC8"},
      {"Local\\Status", "/pre_fix_-Local_Status"},
      {"a/b/c", "/pre_fix_-a_b_c"},
      {"", "/pre_fix_-"},
      {std::string(300, 'n'), "/pre_fix_-" + std::string(NAME_MAX - 9, 'n')},
  };
  for (const auto& c : cases) EXPECT_EQ(sharedMemoryObjectName(c.name), c.expected) << c.name;
}

TEST(SharedMemoryName, HasNoPrefixWhenTheVariableIsUnset) {
  zv::test::ScopedEnv prefix("ZV_SHM_PREFIX", std::nullopt);
  EXPECT_EQ(sharedMemoryObjectName("84FB12B2EBCB82AB1DEDE669D1309DB6"), "/84FB12B2EBCB82AB1DEDE669D1309DB6");
}

TEST(SharedMemory, AnotherProcessReadsAndWritesTheCreatedMapping) {
  zv::test::ScopedShmPrefix prefix;
  zv::test::TempDir dir;
  auto created = SharedMemory::create("Bulk", 4096);
  ASSERT_TRUE(created);
  EXPECT_FALSE(created->alreadyExisted());
  ASSERT_EQ(created->size(), 4096u);
  std::string pattern(4096, '\0');
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7 + 1);
  fill(*created, pattern);

  ASSERT_EQ(zv::test::runOsChild({"read-shm", "Bulk", "4096", dir / "seen"}), 0);
  EXPECT_EQ(zv::test::readFile(dir / "seen"), pattern);
  EXPECT_EQ(contents(*created), std::string(pattern.rbegin(), pattern.rend()));
}

TEST(SharedMemory, AnotherProcessRefusesAMappingSmallerThanItNeeds) {
  zv::test::ScopedShmPrefix prefix;
  zv::test::TempDir dir;
  auto created = SharedMemory::create("Status", 4);
  ASSERT_TRUE(created);
  fill(*created, "ab12");

  // Mapping 4096 bytes of a 4-byte object and reading them would end in SIGBUS (exit 128 + 7).
  EXPECT_EQ(zv::test::runOsChild({"read-shm", "Status", "4096", dir / "seen"}), childRefused);
  EXPECT_EQ(contents(*created), "ab12");
  EXPECT_EQ(zv::test::runOsChild({"read-shm", "Status", "4", dir / "seen"}), 0);
  EXPECT_EQ(zv::test::readFile(dir / "seen"), "ab12");
}

TEST(SharedMemory, OpenMapsTheObjectsRealSizeAndRefusesLess) {
  zv::test::ScopedShmPrefix prefix;
  // An object made by a peer outside this code: 6 bytes, held locked while the peer runs.
  const int fd = ::shm_open(sharedMemoryObjectName("Port").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 6), 0);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);

  EXPECT_FALSE(SharedMemory::open("Port", 7));
  const auto opened = SharedMemory::open("Port", 2);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->size(), 6u);
  EXPECT_EQ(contents(*opened), std::string(6, '\0'));
  ::close(fd);
}

// A creator that ended without removing its object (a crash) leaves it behind; as on Windows,
// where a mapping goes with the last process that holds it, it no longer counts.
TEST(SharedMemory, OpenTakesALeftoverOfAnEndedCreatorForAbsent) {
  zv::test::ScopedShmPrefix prefix;
  const int fd = ::shm_open(sharedMemoryObjectName("Status").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 4), 0);
  ::close(fd);  // nobody holds it: its creator is gone
  EXPECT_FALSE(SharedMemory::open("Status", 4));

  // A child that creates the mapping and is killed before it could remove it.
  const pid_t child = ::fork();
  if (child == 0) {
    auto created = SharedMemory::create("Status", 4);
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const int left = ::shm_open(sharedMemoryObjectName("Status").c_str(), O_RDONLY, 0);
  EXPECT_GE(left, 0) << "the killed child's object is still named";
  if (left >= 0) ::close(left);
  EXPECT_FALSE(SharedMemory::open("Status", 4));
  // A new creator replaces it, and holds it while it lives.
  auto created = SharedMemory::create("Status", 4);
  ASSERT_TRUE(created);
  EXPECT_TRUE(created->alreadyExisted());
  EXPECT_TRUE(SharedMemory::open("Status", 4));
}

// Anyone may create an object under the agreed name before the renderer does; only one of this
// user's counts, whatever it holds.
TEST(SharedMemory, OpenTakesAnotherUsersObjectForAbsent) {
  if (!zv::test::canGiveObjectsAway()) GTEST_SKIP() << "only root can give an object to another user";
  zv::test::ScopedShmPrefix prefix;
  auto created = SharedMemory::create("Status", 4);
  ASSERT_TRUE(created);
  ASSERT_TRUE(SharedMemory::open("Status", 4));
  ASSERT_TRUE(zv::test::giveToAnotherUser("Status"));
  EXPECT_FALSE(SharedMemory::open("Status", 4));
  EXPECT_FALSE(SharedMemory::open("Status", 0));
}

TEST(SharedMemory, OpenRefusesAMissingOrEmptyObject) {
  zv::test::ScopedShmPrefix prefix;
  EXPECT_FALSE(SharedMemory::open("Missing", 0));
  const int fd = ::shm_open(sharedMemoryObjectName("Empty").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_FALSE(SharedMemory::open("Empty", 0));
}

// A peer may shrink the object under the creator's view, where a write would raise SIGBUS. Writes
// through the descriptor are measured against the object's size at that moment instead, and never
// grow it back.
TEST(SharedMemory, WriteAtFitsTheObjectAsItIsNow) {
  zv::test::ScopedShmPrefix prefix;
  auto created = SharedMemory::create("Bulk", 8192);
  ASSERT_TRUE(created);
  const std::string bytes(8192, 'w');
  const auto first = [&](size_t count) { return std::span(reinterpret_cast<const uint8_t*>(bytes.data()), count); };
  ASSERT_TRUE(created->writeAt(0, first(8192)));
  EXPECT_EQ(contents(*created), bytes);

  const int peer = ::shm_open(sharedMemoryObjectName("Bulk").c_str(), O_RDWR, 0);
  ASSERT_GE(peer, 0);
  ASSERT_EQ(::ftruncate(peer, 16), 0);
  ::close(peer);
  struct Case {
    size_t offset;
    size_t count;
    bool written;
  };
  const Case cases[] = {{0, 16, true}, {10, 6, true}, {16, 0, true}, {0, 17, false},
                        {15, 2, false}, {16, 1, false}, {17, 0, false}, {0, 8192, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(created->writeAt(c.offset, first(c.count)), c.written) << c.offset << "+" << c.count;
  }
  const auto opened = SharedMemory::open("Bulk", 0);
  ASSERT_TRUE(opened);
  EXPECT_EQ(contents(*opened), std::string(16, 'w'));
}

TEST(SharedMemory, CreateOverAnExistingObjectReportsItAndStartsFresh) {
  zv::test::ScopedShmPrefix prefix;
  auto first = SharedMemory::create("Bulk", 64);
  ASSERT_TRUE(first);
  fill(*first, "old");

  auto second = SharedMemory::create("Bulk", 128);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->alreadyExisted());
  EXPECT_EQ(second->size(), 128u);
  EXPECT_EQ(contents(*second), std::string(128, '\0'));
  // The first creator keeps its own memory, but the name now leads to the second object.
  fill(*first, "OLD");
  auto opened = SharedMemory::open("Bulk", 0);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->size(), 128u);
  EXPECT_EQ(contents(*opened), std::string(128, '\0'));

  first.reset();  // must not remove the name it no longer owns
  EXPECT_TRUE(SharedMemory::open("Bulk", 128));
  second.reset();
  EXPECT_FALSE(SharedMemory::open("Bulk", 0));
}

TEST(SharedMemory, TheCreatorRemovesTheNameOnceButOpenersNever) {
  zv::test::ScopedShmPrefix prefix;
  auto created = SharedMemory::create("Status", 4);
  ASSERT_TRUE(created);
  SharedMemory moved = std::move(*created);
  created.reset();  // the moved-from object owns nothing
  {
    auto opened = SharedMemory::open("Status", 4);
    ASSERT_TRUE(opened);
    opened->data()[0] = 'x';
  }
  const auto again = SharedMemory::open("Status", 4);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->data()[0], 'x');
  { SharedMemory ending = std::move(moved); }
  EXPECT_FALSE(SharedMemory::open("Status", 0));
  EXPECT_EQ(again->data()[0], 'x');  // a process that still has it mapped keeps the memory
}

TEST(SharedMemory, PrefixesKeepNamespacesApart) {
  zv::test::ScopedShmPrefix first;
  auto created = SharedMemory::create("Status", 4);
  ASSERT_TRUE(created);
  {
    zv::test::ScopedShmPrefix second;
    EXPECT_FALSE(SharedMemory::open("Status", 0));
    zv::test::TempDir dir;
    EXPECT_EQ(zv::test::runOsChild({"read-shm", "Status", "1", dir / "seen"}), childRefused);
  }
  EXPECT_TRUE(SharedMemory::open("Status", 4));
}

TEST(SharedMemory, ALongNameIsCutToAUsableObjectName) {
  zv::test::ScopedShmPrefix prefix;
  const std::string name(400, 'L');
  auto created = SharedMemory::create(name, 16);
  ASSERT_TRUE(created);
  EXPECT_TRUE(SharedMemory::open(name, 16));
}

TEST(SharedMemory, UnlinkRemovesTheNameOnlyWhenItExists) {
  zv::test::ScopedShmPrefix prefix;
  auto created = SharedMemory::create("Bulk", 8);
  ASSERT_TRUE(created);
  EXPECT_TRUE(SharedMemory::unlink("Bulk"));
  EXPECT_FALSE(SharedMemory::open("Bulk", 0));
  EXPECT_FALSE(SharedMemory::unlink("Bulk"));
}

TEST(SharedMemory, CreateRefusesZeroBytes) {
  zv::test::ScopedShmPrefix prefix;
  EXPECT_FALSE(SharedMemory::create("Bulk", 0));
  EXPECT_TRUE(prefix.objectsUnderPrefix().empty());
}
