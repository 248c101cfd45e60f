#include <gtest/gtest.h>

#include "live_renderer.h"
#include "os/process.h"
#include "result_codes.h"

using namespace Zv;

namespace {

class UpdatingRendererTest : public zv::test::LiveRendererTest {};

}  // namespace

TEST_F(UpdatingRendererTest, AnUpdaterRunningInsteadOfTheLauncherIsBusyUpdating) {
  if (zv::os::isProcessRunning("ru_zadireru.exe") || zv::os::isProcessRunning("upkeep.exe")) {
    GTEST_SKIP() << "another renderer or updater runs on this machine";
  }
  install({{"startUpdater", true}});
  EXPECT_EQ(attach(), resultBusyUpdating);
}
