#include <gtest/gtest.h>

#include "live_renderer.h"
#include "util/result_codes.h"

using namespace Zv;

namespace {

class UpdatingRendererTest : public zv::test::LiveRendererTest {};

}  // namespace

TEST_F(UpdatingRendererTest, AnUpdaterRunningInsteadOfTheLauncherIsBusyUpdating) {
  install({{"startUpdater", true}});
  EXPECT_EQ(attach(), resultBusyUpdating);
}
