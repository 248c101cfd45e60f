/*
 * Checks what the host remembers of its message boxes, questions and status bar. A question gets
 * its answer from the dialog log, which uses up scripted answers first and then falls back to a
 * default, and each box leaves a record there. The log and the status bar are shared by the
 * process, so the fixture clears the log around each test and the status bar test clears the bar
 * itself.
 */
#include "message_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ge_resource.h"
#include "host_utf8.h"
#include "status_bar.h"

using cinema::DialogKind;
using cinema::DialogRecord;
using cinema::String;

class MessageDialogs : public testing::Test {
 protected:
  void SetUp() override {
    cinema::dialogLog().clear();
    // Boxes opened by resource id take their text from here, so the resource must be ready before
    // any test asks for one.
    ASSERT_TRUE(cinema::g_resource.Init());
  }
  void TearDown() override { cinema::dialogLog().clear(); }
};

TEST_F(MessageDialogs, QuestionsTakeTheScriptedAnswersInOrderThenTheDefault) {
  cinema::dialogLog().scriptAnswers({true, false});
  EXPECT_TRUE(cinema::QuestionDialog(String("first?")));
  EXPECT_FALSE(cinema::QuestionDialog(String("second?")));
  EXPECT_FALSE(cinema::QuestionDialog(String("third?")));  // the default is No
  cinema::dialogLog().setDefaultAnswer(true);
  EXPECT_TRUE(cinema::QuestionDialog(String("fourth?")));
  // Clearing resets the default answer to No as well as dropping the records, so one test's
  // default cannot reach the next.
  cinema::dialogLog().clear();
  EXPECT_FALSE(cinema::QuestionDialog(String("after clear?")));
}

TEST_F(MessageDialogs, EveryBoxIsRecordedWithItsResourceIdAndTheTextShown) {
  cinema::dialogLog().scriptAnswers({true});
  EXPECT_TRUE(cinema::QuestionDialog(10002));
  cinema::MessageDialog(8);
  cinema::MessageDialog(String("plain text"));

  // The expected texts come from the same resource as the boxes' own, so they must be shown to be
  // non-empty: two failed lookups would otherwise compare equal.
  const std::string question = cinema::utf8Of(cinema::GeLoadString(10002));
  const std::string network = cinema::utf8Of(cinema::GeLoadString(8));
  ASSERT_FALSE(question.empty());
  ASSERT_FALSE(network.empty());
  // A box given plain text is recorded with id 0, and a message, which has no answer, with false.
  EXPECT_EQ(cinema::dialogLog().records(), (std::vector<DialogRecord>{{DialogKind::Question, 10002, question, true},
                                                                      {DialogKind::Message, 8, network, false},
                                                                      {DialogKind::Message, 0, "plain text", false}}));
}

// A long session keeps the most recent boxes and still counts every one shown.
TEST_F(MessageDialogs, ALongSessionKeepsTheLastThousandBoxesAndCountsThemAll) {
  // The boxes are numbered 0 to 1002; keeping the last 1000 drops 0, 1 and 2, so the oldest one
  // left is box 3.
  for (int i = 0; i < 1003; ++i) cinema::MessageDialog(String("box " + std::to_string(i)));
  const std::vector<DialogRecord> kept = cinema::dialogLog().records();
  ASSERT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept.front().text, "box 3");
  EXPECT_EQ(kept.back().text, "box 1002");
  EXPECT_EQ(cinema::dialogLog().shownCount(), 1003u);
  cinema::dialogLog().clear();
  EXPECT_EQ(cinema::dialogLog().shownCount(), 0u);
}

TEST(StatusBar, RecordsEveryCallAndShowsTheLastTextAndBarSinceTheLastClear) {
  cinema::statusBar().clear();
  cinema::StatusSetText(String("Converting"));
  cinema::StatusSetBar(40);
  cinema::StatusSetText(String("Sending"));
  EXPECT_EQ(cinema::statusBar().text(), "Sending");
  EXPECT_EQ(cinema::statusBar().percent(), 40);
  // This is the host call: it blanks the shown text and percentage but is itself added to the
  // events. The bar's own clear() below empties the history too.
  cinema::StatusClear();
  EXPECT_EQ(cinema::statusBar().text(), "");
  EXPECT_EQ(cinema::statusBar().percent(), 0);

  using Kind = cinema::StatusEvent::Kind;
  EXPECT_EQ(cinema::statusBar().events(), (std::vector<cinema::StatusEvent>{{Kind::Text, "Converting"},
                                                                            {Kind::Bar, "", 40},
                                                                            {Kind::Text, "Sending"},
                                                                            {Kind::Clear, ""}}));
  cinema::statusBar().clear();
  EXPECT_TRUE(cinema::statusBar().events().empty());
}
