#include "memory/debug_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects every text printed while it lives, then puts the previous sink back.
class DebugCapture {
 public:
  DebugCapture()
      : previous_(mu::setDebugSink([this](std::string_view text) { texts_.emplace_back(text); })) {}
  ~DebugCapture() { mu::setDebugSink(previous_); }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
  mu::DebugSink previous_;
};

}  // namespace

TEST(DebugPrint, FormatsLikePrintfAndCutsAt1023Characters) {
  DebugCapture capture;
  mu::debugPrint("SceneSync warning: Mesh::refine(): max_bone_influence is %d\n", 300);
  const std::string longText(2000, 'x');
  mu::debugPrint("%s", longText.c_str());
  ASSERT_EQ(capture.texts().size(), 2u);
  EXPECT_EQ(capture.texts()[0], "SceneSync warning: Mesh::refine(): max_bone_influence is 300\n");
  EXPECT_EQ(capture.texts()[1], std::string(1023, 'x'));
}
