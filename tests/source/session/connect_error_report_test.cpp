/*
 * Feeds connect result codes to reportConnectError and checks its two outputs: the message box,
 * read back from the host's dialog log, and the analytics event, caught by a sink that the fixture
 * installs. Both the log and the sink are global, so the fixture resets them around each test. The
 * tests split the codes into three groups: box and event, box alone, and neither.
 */
#include "session/connect_error_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ge_resource.h"
#include "message_dialogs.h"

namespace {

class ConnectErrorReportTest : public testing::Test {
 protected:
  ConnectErrorReportTest() {
    cinema::dialogLog().clear();
    Zv::setConnectErrorEventSink([this](const std::string& name) { events_.push_back(name); });
  }
  ~ConnectErrorReportTest() override {
    // The sink captures this, so it is taken out before the fixture's members go; a later report
    // would otherwise write to a destroyed vector.
    Zv::setConnectErrorEventSink(nullptr);
    cinema::dialogLog().clear();
  }
  std::vector<std::string> events_;
};

TEST_F(ConnectErrorReportTest, EachFailureShowsItsBoxAndSendsItsEvent) {
  struct Case {
    int32_t code;
    const char* event;
    int32_t stringId;
  };
  // Codes 1 to 7 use string 10006 plus the code, for example 10010 for code 4. Code 8 breaks that
  // pattern: its string id is 8 as well.
  const Case cases[] = {
      {1, "P_C4D_error_not_installed", 10007},  {2, "P_C4D_error_not_open", 10008},
      {3, "P_C4D_error_version_mismatch", 10009}, {4, "P_C4D_error_rendering", 10010},
      {5, "P_C4D_error_updating", 10011},       {6, "P_C4D_error_user_cancelled", 10012},
      {7, "P_C4D_error_unknow", 10013},         {8, "P_C4D_error_network_connection", 8},
  };
  for (const Case& c : cases) {
    events_.clear();
    cinema::dialogLog().clear();
    EXPECT_FALSE(Zv::reportConnectError(c.code)) << c.code;
    EXPECT_EQ(events_, std::vector<std::string>{c.event}) << c.code;
    const auto boxes = cinema::dialogLog().records();
    ASSERT_EQ(boxes.size(), 1u) << c.code;
    EXPECT_EQ(boxes[0].kind, cinema::DialogKind::Message);
    EXPECT_EQ(boxes[0].stringId, c.stringId) << c.code;
  }
}

// The scene server's render states that fail (sync mode 1) have a message but no analytics event.
TEST_F(ConnectErrorReportTest, RenderStateFailuresShowTheirBoxWithoutAnEvent) {
  ASSERT_TRUE(cinema::g_resource.Init());
  struct Case {
    int32_t code;
    int32_t stringId;
    std::string text;  // the plug-in's message, in part
  };
  const Case cases[] = {
      {9, 10014, "Zo Rudeda reports that the model is invalid"},
      {10, 10016, "Zo Rudeda did not become ready in time"},
  };
  for (const Case& c : cases) {
    cinema::dialogLog().clear();
    EXPECT_FALSE(Zv::reportConnectError(c.code)) << c.code;
    const auto boxes = cinema::dialogLog().records();
    ASSERT_EQ(boxes.size(), 1u) << c.code;
    EXPECT_EQ(boxes[0].kind, cinema::DialogKind::Message);
    EXPECT_EQ(boxes[0].stringId, c.stringId) << c.code;
    EXPECT_TRUE(boxes[0].text.starts_with(c.text)) << c.code << ": " << boxes[0].text;
  }
  // events_ is not cleared inside the loop, so this one check covers both codes.
  EXPECT_TRUE(events_.empty());
}

TEST_F(ConnectErrorReportTest, SuccessAndUnknownCodesReportNothing) {
  // Zero returns true. 11 lies just past the highest code tested above and -1 below the range:
  // both return false, yet stay silent.
  EXPECT_TRUE(Zv::reportConnectError(0));
  EXPECT_FALSE(Zv::reportConnectError(11));
  EXPECT_FALSE(Zv::reportConnectError(-1));
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(cinema::dialogLog().records().empty());
}

}  // namespace
