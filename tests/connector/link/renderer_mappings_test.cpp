/*
 * Checks how a RendererLink picks up the port, status and cancel flag that a renderer publishes in
 * named shared memory. The tests put a mapping in place or leave it out, then call readPort,
 * readStatus or statusMappingExists and compare the link's fields with what was published. An
 * unusable mapping makes these calls return false; readPort then leaves the port as it was, while
 * readStatus sets the status to 0.
 */
#include "link/renderer_mappings.h"

#include <gtest/gtest.h>

#include "foreign_shm_object.h"
#include "os/console.h"
#include "os/shared_memory.h"
#include "link/renderer_link.h"
#include "renderer_mappings_fake.h"
#include "scoped_shm_prefix.h"
#include "util/zv_constants.h"

using namespace Zv;

namespace {

// prefix_ comes first because members are built in declaration order and destroyed in reverse: it
// is in place before the fake and the link exist and goes after them.
class RendererMappings : public ::testing::Test {
 protected:
  zv::test::ScopedShmPrefix prefix_;
  zv::test::RendererMappingsFake renderer_;
  zv::os::ConsoleCapture console_;
  RendererLink link_;
};

}  // namespace

TEST_F(RendererMappings, ReadsThePortUnsigned) {
  // Read as a signed 16-bit value, 50000 would come out as 50000 - 65536 = -15536.
  renderer_.publishPort(50000);  // above the int16 range
  EXPECT_TRUE(readPort(link_));
  EXPECT_EQ(link_.port, 50000);
  renderer_.publishPort(noRendererPort);
  EXPECT_TRUE(readPort(link_));
  EXPECT_EQ(link_.port, noRendererPort);
  EXPECT_TRUE(console_.lines().empty());
}

TEST_F(RendererMappings, AnAbsentPortMappingIsReportedAndKeepsThePort) {
  link_.port = 4242;
  EXPECT_FALSE(readPort(link_));
  EXPECT_EQ(link_.port, 4242);
  EXPECT_TRUE(console_.contains("Port share mem error!"));
}

TEST_F(RendererMappings, ClearingTheCancelFlagReportsItOnceAndKeepsTheStatus) {
  renderer_.publishStatus(1, 1);
  EXPECT_TRUE(readStatus(link_, true));
  EXPECT_EQ(link_.status, 1);
  EXPECT_EQ(link_.cancelFlag, 1);
  // The read hands the caller the old flag, 1, and leaves 0 in the mapping, so the second read
  // below gets 0.
  EXPECT_EQ(renderer_.cancelFlagInMapping(), 0);
  EXPECT_TRUE(readStatus(link_, true));
  EXPECT_EQ(link_.status, 1);
  EXPECT_EQ(link_.cancelFlag, 0);
}

TEST_F(RendererMappings, ReadingWithoutClearingLeavesTheFlag) {
  renderer_.publishStatus(4, -2);
  EXPECT_TRUE(readStatus(link_, false));
  EXPECT_EQ(link_.status, 4);
  EXPECT_EQ(link_.cancelFlag, -2);
  EXPECT_EQ(renderer_.cancelFlagInMapping(), -2);
}

TEST_F(RendererMappings, AnAbsentStatusMappingReadsAsStatusZeroAndKeepsTheFlag) {
  link_.status = 4;
  link_.cancelFlag = 1;
  EXPECT_FALSE(statusMappingExists());
  EXPECT_FALSE(readStatus(link_, true));
  EXPECT_EQ(link_.status, 0);
  EXPECT_EQ(link_.cancelFlag, 1);
  EXPECT_TRUE(console_.lines().empty());
}

// A mapping shorter than its layout (someone else's object under the name) is never read past
// its end: it counts as absent.
TEST_F(RendererMappings, MappingsShorterThanTheirLayoutCountAsAbsent) {
  auto status = zv::os::SharedMemory::create(statusMappingName, 2);
  auto port = zv::os::SharedMemory::create(portMappingName, 1);
  ASSERT_TRUE(status && port);
  link_.port = 7;
  EXPECT_FALSE(statusMappingExists());
  EXPECT_FALSE(readStatus(link_, false));
  EXPECT_FALSE(readPort(link_));
  EXPECT_EQ(link_.port, 7);
}

// Mappings another user created under the names are not the renderer's: absent, whatever they say.
TEST_F(RendererMappings, MappingsOfAnotherUserCountAsAbsent) {
  if (!zv::test::canGiveObjectsAway()) GTEST_SKIP() << "only root can give an object to another user";
  renderer_.publishStatus(1, 1);
  renderer_.publishPort(50000);
  ASSERT_TRUE(zv::test::giveToAnotherUser(statusMappingName));
  ASSERT_TRUE(zv::test::giveToAnotherUser(portMappingName));
  link_.port = 7;
  EXPECT_FALSE(statusMappingExists());
  EXPECT_FALSE(readStatus(link_, true));
  EXPECT_EQ(link_.status, 0);
  // The read asked for the flag to be cleared, yet a refused mapping is left unwritten: still 1.
  EXPECT_EQ(renderer_.cancelFlagInMapping(), 1);
  EXPECT_FALSE(readPort(link_));
  EXPECT_EQ(link_.port, 7);
}

TEST_F(RendererMappings, TheStatusMappingExistsOnceTheRendererCreatedIt) {
  EXPECT_FALSE(statusMappingExists());
  // A status of 0 is still a published status: existence depends on the mapping, not on its value,
  // whereas readStatus gives 0 in both cases.
  renderer_.publishStatus(0);
  EXPECT_TRUE(statusMappingExists());
  renderer_.removeStatus();
  EXPECT_FALSE(statusMappingExists());
}
