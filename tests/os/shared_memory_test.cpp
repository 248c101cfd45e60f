#include "os/shared_memory.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#ifdef _WIN32
#include "os/wide_text_win.h"
#else
#include "foreign_shm_object.h"
#endif
#include "os_child.h"
#include "scoped_shm_prefix.h"
#include "served_mappings.h"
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

// The system's namespace of the mappings, and the longest name it takes after it.
#ifdef _WIN32
const std::string objectNamespace = "Local\\";
constexpr size_t longestName = 253;  // MAX_PATH less the namespace and a NUL
#else
const std::string objectNamespace = "/";
constexpr size_t longestName = NAME_MAX;
#endif

}  // namespace

TEST(SharedMemoryName, IsPrefixedSlashFreeAndWithinTheSystemsLimit) {
  zv::test::ScopedEnv prefix("ZV_SHM_PREFIX", "pre/fix\\-");
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"E35404FC215ED0F65A4EC1CCBB898CC8", "pre_fix_-E35404FC215ED0F65A4EC1CCBB898CC8"},
      {"Local\\Status", "pre_fix_-Local_Status"},
      {"a/b/c", "pre_fix_-a_b_c"},
      {"", "pre_fix_-"},
      {std::string(300, 'n'), "pre_fix_-" + std::string(longestName - 9, 'n')},
  };
  for (const auto& c : cases) EXPECT_EQ(sharedMemoryObjectName(c.name), objectNamespace + c.expected) << c.name;
}

TEST(SharedMemoryName, HasNoPrefixWhenTheVariableIsUnset) {
  zv::test::ScopedEnv prefix("ZV_SHM_PREFIX", std::nullopt);
  EXPECT_EQ(sharedMemoryObjectName("84FB12B2EBCB82AB1DEDE669D1309DB6"),
            objectNamespace + "84FB12B2EBCB82AB1DEDE669D1309DB6");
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

// The renderer creates the status and port mappings and the plug-in the bulk one; the peer opens,
// reads and writes them, and once their creator has ended they are gone, even though it never
// got to release them.
TEST(SharedMemory, APeerMeetsACreatorsMappingsAndTheyGoWithIt) {
  using namespace zv::test::served;
  zv::test::ScopedShmPrefix prefix;
  zv::test::TempDir dir;
  zv::test::RunningChild creator(zv::test::osChildPath, {"serve-mappings", dir.str()}, dir / "ready");
  ASSERT_TRUE(creator.ready());
  const std::string bulkBytes = bulkContents();
  std::string written;
  {
    auto status = SharedMemory::open(statusName, statusContents.size());
    auto port = SharedMemory::open(portName, portContents.size());
    auto bulk = SharedMemory::open(bulkName, bulkBytes.size());
    ASSERT_TRUE(status && port && bulk);
    EXPECT_EQ(contents(*status).substr(0, 4), statusContents);
    EXPECT_EQ(contents(*port).substr(0, 2), portContents);
    EXPECT_EQ(contents(*bulk).substr(0, bulkBytes.size()), bulkBytes);
    status->data()[2] = 0;  // clears the cancel flag
    std::reverse(bulk->data(), bulk->data() + bulkBytes.size());
    written = contents(*status).substr(0, 4) + contents(*port).substr(0, 2) +
              contents(*bulk).substr(0, bulkBytes.size());
  }  // the peer lets go of them
  EXPECT_EQ(written.substr(0, 4), std::string("\x01\x00\x00\x00", 4));
  dir.write("written", "");
  ASSERT_TRUE(zv::test::waitForFile(dir / "seen", [&] { return !zv::test::hasEnded(*creator.pid()); }));
  EXPECT_TRUE(zv::test::readFile(dir / "seen") == written) << "the creator sees other bytes than the peer wrote";

  EXPECT_EQ(creator.stop(), 128 + SIGTERM);
  for (const auto name : {statusName, portName, bulkName}) EXPECT_FALSE(SharedMemory::open(name, 0)) << name;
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

TEST(SharedMemory, CreateRefusesZeroBytes) {
  zv::test::ScopedShmPrefix prefix;
  EXPECT_FALSE(SharedMemory::create("Bulk", 0));
#ifndef _WIN32
  EXPECT_TRUE(prefix.objectsUnderPrefix().empty());
#endif
}

// What follows holds on one platform only: on Windows a mapping goes with its last handle and a
// view is whole pages; on Linux the object outlives its handles, so the creator removes its name
// and holds the file lock that marks it alive, and a peer may shrink it.
#ifdef _WIN32
// A view is measured in whole pages: a 4-byte mapping reads as one page of 4096 bytes.
TEST(SharedMemory, AnotherProcessRefusesAMappingSmallerThanItNeeds) {
  zv::test::ScopedShmPrefix prefix;
  zv::test::TempDir dir;
  auto created = SharedMemory::create("Status", 4);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->size(), 4u);
  fill(*created, "ab12");

  EXPECT_EQ(zv::test::runOsChild({"read-shm", "Status", "4097", dir / "seen"}), childRefused);
  EXPECT_EQ(contents(*created), "ab12");
  EXPECT_EQ(zv::test::runOsChild({"read-shm", "Status", "4096", dir / "seen"}), 0);
  EXPECT_EQ(zv::test::readFile(dir / "seen"), "ab12" + std::string(4092, '\0'));
}

TEST(SharedMemory, OpenMapsAPeersMappingWholeAndRefusesLess) {
  zv::test::ScopedShmPrefix prefix;
  // A mapping made by a peer outside this code: 6 bytes, so one page.
  HANDLE peer = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 6,
                                   zv::os::wideText(sharedMemoryObjectName("Port")).c_str());
  ASSERT_TRUE(peer);
  EXPECT_FALSE(SharedMemory::open("Port", 4097));
  const auto opened = SharedMemory::open("Port", 2);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->size(), 4096u);
  EXPECT_EQ(contents(*opened), std::string(4096, '\0'));
  CloseHandle(peer);
}

TEST(SharedMemory, WriteAtStaysWithinTheMapping) {
  zv::test::ScopedShmPrefix prefix;
  auto created = SharedMemory::create("Bulk", 16);
  ASSERT_TRUE(created);
  const std::string bytes(32, 'w');
  const auto first = [&](size_t count) { return std::span(reinterpret_cast<const uint8_t*>(bytes.data()), count); };
  struct Case {
    size_t offset;
    size_t count;
    bool written;
  };
  const Case cases[] = {{0, 16, true}, {10, 6, true}, {16, 0, true}, {0, 17, false}, {15, 2, false}, {16, 1, false},
                        {17, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(created->writeAt(c.offset, first(c.count)), c.written) << c.offset << "+" << c.count;
  }
  const auto opened = SharedMemory::open("Bulk", 0);
  ASSERT_TRUE(opened);
  EXPECT_EQ(contents(*opened), std::string(16, 'w') + std::string(4096 - 16, '\0'));
}

// A live mapping cannot be replaced: a second creator joins it, clears what it asked for, and is
// refused when it asks for more than the mapping has.
TEST(SharedMemory, CreateOverALiveMappingReportsItJoinsItAndClearsIt) {
  zv::test::ScopedShmPrefix prefix;
  auto first = SharedMemory::create("Bulk", 4096);
  ASSERT_TRUE(first);
  fill(*first, std::string(4096, 'o'));

  auto second = SharedMemory::create("Bulk", 128);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->alreadyExisted());
  EXPECT_EQ(second->size(), 128u);
  EXPECT_EQ(contents(*second), std::string(128, '\0'));
  EXPECT_EQ(contents(*first), std::string(128, '\0') + std::string(4096 - 128, 'o'));
  EXPECT_FALSE(SharedMemory::create("Bulk", 4097));

  first.reset();
  EXPECT_TRUE(SharedMemory::open("Bulk", 4096));
  second.reset();
  EXPECT_FALSE(SharedMemory::open("Bulk", 0));
}

// The system keeps a mapping while any handle to it is open, the creator's or an opener's.
TEST(SharedMemory, AMappingLastsWhileAnyProcessHoldsIt) {
  zv::test::ScopedShmPrefix prefix;
  auto created = SharedMemory::create("Status", 4);
  ASSERT_TRUE(created);
  EXPECT_FALSE(created->alreadyExisted());
  SharedMemory moved = std::move(*created);
  created.reset();  // the moved-from object holds nothing
  auto opened = SharedMemory::open("Status", 4);
  ASSERT_TRUE(opened);
  opened->data()[0] = 'x';
  { SharedMemory ending = std::move(moved); }
  const auto again = SharedMemory::open("Status", 4);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->data()[0], 'x');
  opened.reset();
  EXPECT_TRUE(SharedMemory::open("Status", 4));  // `again` still holds it
}

TEST(SharedMemory, OpenRefusesAMissingMapping) {
  zv::test::ScopedShmPrefix prefix;
  EXPECT_FALSE(SharedMemory::open("Missing", 0));
}
#else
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

TEST(SharedMemory, UnlinkRemovesTheNameOnlyWhenItExists) {
  zv::test::ScopedShmPrefix prefix;
  auto created = SharedMemory::create("Bulk", 8);
  ASSERT_TRUE(created);
  EXPECT_TRUE(SharedMemory::unlink("Bulk"));
  EXPECT_FALSE(SharedMemory::open("Bulk", 0));
  EXPECT_FALSE(SharedMemory::unlink("Bulk"));
}
#endif
