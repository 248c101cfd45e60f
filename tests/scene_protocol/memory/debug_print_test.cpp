/*
 * Sends a formatted message and an overlong one through debugPrint and reads both back from the
 * sink that DebugCapture installs.
 */
#include "memory/debug_print.h"

#include "debug_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zv::test::DebugCapture;

TEST(DebugPrint, FormatsLikePrintfAndCutsAt1023Characters) {
  DebugCapture capture;
  mu::debugPrint("SceneSync warning: Mesh::refine(): max_bone_influence is %d\n", 300);
  // Of these 2000 characters, the last 977 are cut.
  const std::string longText(2000, 'x');
  mu::debugPrint("%s", longText.c_str());
  ASSERT_EQ(capture.texts().size(), 2u);
  EXPECT_EQ(capture.texts()[0], "SceneSync warning: Mesh::refine(): max_bone_influence is 300\n");
  EXPECT_EQ(capture.texts()[1], std::string(1023, 'x'));
}
