/*
 * Checks the two drawn areas by the calls they record. The status area stores state, text and
 * detail and is drawn as a fixed sequence of nine calls; setters redraw at once on the main
 * thread, while from another thread they queue one shared redraw that runs when the queue is
 * drained. The big text area renders its text into an image when the text is set, and drawing only
 * copies from that image.
 */
#include "ui/status_user_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "host_utf8.h"
#include "main_thread_queue.h"

namespace Zv {
namespace {

using cinema::DrawCall;
using cinema::DrawColor;
using cinema::stringOf;
using cinema::Vec3;
using Kind = DrawCall::Kind;

// Reduces a recording to its kinds, so the order can be compared separately from coordinates and
// colours.
std::vector<Kind> kindsOf(const std::vector<DrawCall>& calls) {
  std::vector<Kind> kinds;
  for (const DrawCall& call : calls) kinds.push_back(call.kind);
  return kinds;
}

// The calls of one kind, in drawing order.
std::vector<DrawCall> callsOf(const std::vector<DrawCall>& calls, Kind kind) {
  std::vector<DrawCall> found;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(found), [&](const DrawCall& c) { return c.kind == kind; });
  return found;
}

// The pen in force when the dot is drawn.
DrawColor dotColor(const std::vector<DrawCall>& calls) {
  // Starts at -1, so a dot drawn before a pen was set compares unequal to the expected colours.
  DrawColor pen = int32_t{-1};
  for (const DrawCall& call : calls) {
    // Each pen replaces the one before. The frame sets two, the background's and then the dot's,
    // and the second is the one returned.
    if (call.kind == Kind::Pen) pen = call.color;
    if (call.kind == Kind::FillEllipse) return pen;
  }
  ADD_FAILURE() << "no dot drawn";
  return pen;
}

class StatusUserAreaTest : public testing::Test {
 protected:
  void SetUp() override { area.setSize(300, 25); }
  // Runs whatever a test left in the global queue while the area still exists, so no job carries
  // over into the next test.
  void TearDown() override { cinema::GetMainThreadQueue().drain(); }

  ZvStatusUserArea area;
};

TEST_F(StatusUserAreaTest, DrawsTheFrameInOrderWithTheDotAtTheMiddleOfTheHeight) {
  area.setText(stringOf("Connected"));
  const std::vector<DrawCall>& calls = area.drawCalls();
  EXPECT_EQ(kindsOf(calls), (std::vector<Kind>{Kind::OffScreen, Kind::Clip, Kind::Pen, Kind::FillRect, Kind::Pen,
                                               Kind::FillEllipse, Kind::TextColors, Kind::Text, Kind::Text}));
  // The clip's last two numbers are the last pixel, not the size: 300 by 25 gives 299 and 24.
  EXPECT_EQ(calls[1].numbers, (std::vector<int32_t>{0, 0, 299, 24}));
  EXPECT_EQ(calls[2].color, DrawColor(int32_t{1101}));
  EXPECT_EQ(calls[3].numbers, (std::vector<int32_t>{0, 0, 299, 24}));
  EXPECT_EQ(calls[5].numbers, (std::vector<int32_t>{10, 12, 5, 5}));  // 25 / 2 = 12
  EXPECT_EQ(calls[6].color, DrawColor(int32_t{1003}));
  EXPECT_EQ(calls[6].background, DrawColor(int32_t{999}));
  EXPECT_EQ(calls[7].text, "Connected");
  EXPECT_EQ(calls[7].numbers, (std::vector<int32_t>{20, 5, cinema::textLeft}));
}

TEST_F(StatusUserAreaTest, DotColourFollowsTheState) {
  // States 5 and -1 lie outside the known range and must give black instead of reading past a
  // table.
  const struct {
    int32_t state;
    Vec3 colour;
  } cases[] = {
      {0, {0.4, 0.4, 0.4}},
      {1, {45 / 255.0, 229 / 255.0, 122 / 255.0}},
      {2, {1.0, 229 / 255.0, 101 / 255.0}},
      {3, {227 / 255.0, 91 / 255.0, 91 / 255.0}},
      {5, {0, 0, 0}},
      {-1, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    area.setState(c.state);
    EXPECT_EQ(dotColor(area.drawCalls()), DrawColor(c.colour)) << "state " << c.state;
  }
}

TEST_F(StatusUserAreaTest, DetailEndsAsManyPixelsBeforeTheRightEdgeAsItHasCharacters) {
  // The margin is one pixel per character, so "3 materials." with 12 characters is anchored at 300
  // - 12 = 288. The last case has 7 characters but 12 bytes in UTF-8, which tells the two ways of
  // counting apart.
  const struct {
    std::string detail;
    int32_t margin;
  } cases[] = {
      {"", 0},
      {"3 materials.", 12},
      {"Grüße 😀", 7},  // characters, not bytes
  };
  for (const auto& c : cases) {
    area.setDetail(stringOf(c.detail));
    EXPECT_EQ(area.detailLength(), c.margin) << c.detail;
    const std::vector<DrawCall> texts = callsOf(area.drawCalls(), Kind::Text);
    // An empty detail is still drawn as a text call, so there are two texts in the first case too.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, c.detail);
    EXPECT_EQ(texts[1].numbers, (std::vector<int32_t>{300 - c.margin, 5, cinema::textRight})) << c.detail;
  }
}

TEST_F(StatusUserAreaTest, EachSetterOnTheMainThreadRedrawsAtOnce) {
  area.setState(statusBusy);
  area.setText(stringOf("Sending"));
  area.setDetail(stringOf("mesh 4/9"));
  EXPECT_EQ(area.redrawCount(), 3);
  // Nothing may be left in the queue: a redraw both done at once and posted would draw the same
  // values twice.
  EXPECT_EQ(cinema::GetMainThreadQueue().pending(), 0u);
  const std::vector<DrawCall> texts = callsOf(area.drawCalls(), Kind::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Sending");
  EXPECT_EQ(texts[1].text, "mesh 4/9");
}

TEST_F(StatusUserAreaTest, LeftClickIsConsumedAndRightClickGoesToTheHost) {
  EXPECT_TRUE(area.injectMouse(1));
  EXPECT_FALSE(area.injectMouse(2));
  // Neither click changes what is shown, so neither may cause a redraw.
  EXPECT_EQ(area.redrawCount(), 0);
}

// Setters off the main thread store their values and leave the redraw to one job on the main
// thread, which draws what was stored last.
TEST_F(StatusUserAreaTest, SettersOnAnotherThreadPostOneRedrawForTheMainThread) {
  std::thread worker([&] {
    area.setState(statusConnected);
    area.setText(stringOf("Live"));
    area.setDetail(stringOf("12 objects"));
  });
  // Joining first makes sure all three setters have finished, so the zero redraws below are not
  // just a matter of timing.
  worker.join();
  EXPECT_EQ(area.redrawCount(), 0);
  EXPECT_EQ(area.state(), statusConnected);

  // Three setters ran but one job is found, because a setter adds none while a redraw is already
  // waiting.
  EXPECT_EQ(cinema::GetMainThreadQueue().drain(), 1u);
  EXPECT_EQ(area.redrawCount(), 1);
  EXPECT_EQ(dotColor(area.drawCalls()), DrawColor(statusStateColor(statusConnected)));
  const std::vector<DrawCall> texts = callsOf(area.drawCalls(), Kind::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Live");
  // "12 objects" has 10 characters, so its right edge is at 300 - 10 = 290.
  EXPECT_EQ(texts[1].numbers[0], 290);

  // Running the first job has to clear the mark that a redraw is waiting; otherwise this change
  // would never be drawn.
  std::thread([&] { area.setState(statusIdle); }).join();  // a later setter posts again
  EXPECT_EQ(cinema::GetMainThreadQueue().drain(), 1u);
  EXPECT_EQ(area.redrawCount(), 2);
}

TEST(StatusUserAreaLifetime, RedrawPostedForAnAreaDestroyedMeanwhileDoesNothing) {
  // Held by pointer so the test can destroy the area between the posting and the draining.
  auto area = std::make_unique<ZvStatusUserArea>();
  area->setSize(100, 20);
  std::thread([&] { area->setText(stringOf("late")); }).join();
  area.reset();
  EXPECT_EQ(cinema::GetMainThreadQueue().drain(), 0u);  // the area took its job back
}

// ---- BigTextUserArea ----

TEST(BigTextUserArea, RendersTheTextWhiteOnTransparentAtItsMeasuredSize) {
  BigTextUserArea area;
  area.setText(stringOf("Version 2.4 is out"), 20.0);  // 18 characters: 18 · 10 by 1.25 · 20

  int32_t width = 0;
  int32_t height = 0;
  ASSERT_TRUE(area.GetMinSize(width, height));
  EXPECT_EQ(width, 180);
  EXPECT_EQ(height, 25);
  const cinema::HostBitmap& image = area.clipMap().GetBitmap();
  ASSERT_EQ(image.width(), 180);
  ASSERT_EQ(image.height(), 25);
  // Opposite corners are sampled, so the white has to cover the measured size from the first pixel
  // to the last.
  EXPECT_EQ(image.pixel(0, 0), (cinema::PixelRgba{255, 255, 255, 255}));
  EXPECT_EQ(image.pixel(179, 24), (cinema::PixelRgba{255, 255, 255, 255}));
  EXPECT_EQ(utf8Of(area.text()), "Version 2.4 is out");
}

TEST(BigTextUserArea, DrawCopiesThePartOfTheImageInsideTheDirtyRectangle) {
  BigTextUserArea area;
  area.setText(stringOf("New"), 20.0);  // 30 × 25
  const struct {
    int32_t width, height;
    std::vector<int32_t> blit;  // x, y, w, h, sx, sy, sw, sh, flags
  } cases[] = {
      {30, 25, {0, 0, 30, 25, 0, 0, 30, 25, 257}},
      {200, 40, {0, 0, 30, 25, 0, 0, 30, 25, 257}},  // the image, not past it
      {10, 8, {0, 0, 10, 8, 0, 0, 10, 8, 257}},
  };
  // The copied size is the smaller of image and area on each axis: 200 by 40 still copies 30 by
  // 25, and 10 by 8 copies just that corner, unscaled.
  for (const auto& c : cases) {
    area.setSize(c.width, c.height);
    area.draw();
    const std::vector<DrawCall>& calls = area.drawCalls();
    ASSERT_EQ(kindsOf(calls), (std::vector<Kind>{Kind::OffScreen, Kind::Background, Kind::Clip, Kind::Bitmap}));
    EXPECT_EQ(calls[2].numbers, (std::vector<int32_t>{0, 0, c.width - 1, c.height - 1}));
    EXPECT_EQ(calls[3].numbers, c.blit) << c.width << " x " << c.height;
    EXPECT_EQ(calls[3].bitmapWidth, 30);
  }
}

// The headline may come from a network reply: whatever its length or size, the image stays
// within the cap and is still drawn.
TEST(BigTextUserArea, ImageNeverExceedsTheCap) {
  const struct {
    size_t characters;
    // One case is extreme in length, one in font size and one in both, so neither axis can escape
    // the cap.
    double fontSize;
  } cases[] = {{1'000'000, 20.0}, {10, 1e9}, {50'000, 1e6}};
  for (const auto& c : cases) {
    BigTextUserArea area;
    area.setText(stringOf(std::string(c.characters, 'v')), c.fontSize);
    int32_t width = 0;
    int32_t height = 0;
    area.GetMinSize(width, height);
    EXPECT_LE(width, BigTextUserArea::maxImageWidth);
    EXPECT_LE(height, BigTextUserArea::maxImageHeight);
    EXPECT_EQ(area.clipMap().GetBw(), width);
    EXPECT_EQ(area.clipMap().GetBh(), height);
    // Without this an empty image would satisfy the cap as well.
    EXPECT_GT(width, 0);
  }
}

TEST(BigTextUserArea, UnusableSizeKeepsThePreviousImageAndEmptyTextClearsIt) {
  BigTextUserArea area;
  area.setSize(100, 30);
  area.setText(stringOf("Old"), 20.0);
  // NaN needs its own case, since a plain `size <= 0` is false for it. The kept width of 30 is
  // that of "Old", three characters of 10; the longer new text would have been wider.
  for (const double bad : {0.0, -4.0, std::nan("")}) {
    area.setText(stringOf("New text"), bad);
    int32_t width = 0;
    int32_t height = 0;
    area.GetMinSize(width, height);
    EXPECT_EQ(width, 30) << bad;
    EXPECT_EQ(area.clipMap().GetBw(), 30) << bad;
  }

  area.setText(stringOf(""), 20.0);
  // Starts at -1 so that the 0 checked below must have been written by the call.
  int32_t width = -1;
  int32_t height = -1;
  area.GetMinSize(width, height);
  EXPECT_EQ(width, 0);
  EXPECT_TRUE(area.clipMap().GetBitmap().isEmpty());
  area.draw();
  EXPECT_TRUE(callsOf(area.drawCalls(), Kind::Bitmap).empty());
}

}  // namespace
}  // namespace Zv
