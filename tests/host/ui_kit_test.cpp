// The host stand-in's user-interface kit: dialogs and their gadget tree, user areas and their
// drawing record, the clip map, the tree view, resource images and the host's events.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ge_clip_map.h"
#include "ge_dialog.h"
#include "ge_resource.h"
#include "host_events.h"
#include "host_utf8.h"
#include "main_thread_queue.h"
#include "temp_dir.h"

using namespace cinema;

namespace {

// An area that keeps what the host handed it; `paint` draws on each DrawMsg.
class RecordingArea : public GeUserArea {
 public:
  // The count shows whether the host initialised the area: attaching it brings one call, and an
  // attach that is refused brings none.
  bool Init() override {
    ++inits;
    return true;
  }
  // Returning false leaves both outputs untouched, so the size the layout gave stands. A non-empty
  // `minSize` needs two entries, width first.
  bool GetMinSize(int32_t& width, int32_t& height) override {
    if (minSize.empty()) return false;
    width = minSize[0];
    height = minSize[1];
    return true;
  }
  // The recorded corners are inclusive: an area of 40 × 15 arrives as {0, 0, 39, 14}. The
  // rectangle is stored before `paint` runs, so it is kept even when `paint` is empty.
  void DrawMsg(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const BaseContainer&) override {
    drawn.push_back({x1, y1, x2, y2});
    if (paint) paint(*this, x2, y2);
  }
  // The container is stored by value, so a test can compare it after the host's own message has
  // gone.
  bool InputEvent(const BaseContainer& msg) override {
    inputs.push_back(msg);
    return true;
  }
  bool CoreMessage(int32_t id, const BaseContainer&) override {
    coreMessages.push_back(id);
    return true;
  }

  std::vector<int32_t> minSize;  // empty: leave the layout's
  // Gets the area as its drawing surface plus the inclusive right and bottom edge; a width is
  // therefore x2 + 1. Left empty, the area records the call and draws nothing.
  std::function<void(GeUserArea&, int32_t x2, int32_t y2)> paint;
  int inits = 0;
  std::vector<std::vector<int32_t>> drawn;
  std::vector<BaseContainer> inputs;
  std::vector<int32_t> coreMessages;
};

// A dialog with two areas (10010 takes core messages, 10011 does not), a bitmap button, a
// nested group with a combo box, and a button; counts its hooks and records its commands.
class KitDialog : public GeDialog {
 public:
  // Counts before it looks at `layoutOk`, so a build that fails is counted too. The order of the
  // calls is the structure: gadgets land in the innermost open group, and what follows the last
  // GroupEnd lands at the top level, as the two user areas do.
  bool CreateLayout() override {
    ++layouts;
    if (!layoutOk) return false;
    SetTitle(String("Kit"));
    GroupBegin(10000, layoutScaleFitH, 0, 1, String(), groupEqualCols | groupEqualRows);
    // Border and spacing go to the group opened last and not yet ended. Here that is 10000; the
    // second GroupBorderSpace below comes after 10020 was opened and so leaves this border alone.
    GroupBorderSpace(5, 5, 5, 5);
    GroupSpace(3, 3);
    AddCustomGui(10001, customGuiBitmapButton, String(), 0, sizeFromContent, sizeFromContent,
                 {{bitmapButtonButton, GeData(1)}, {bitmapButtonTooltip, GeData(String("Play"))}});
    // The separator takes no id, so it appears with id 0 in the outline.
    AddSeparatorV(5);
    GroupBegin(10020, 0, 2, 1, String("inner"), 0);
    GroupBorderSpace(5, 15, 5, 0);
    AddStaticText(10002, 0, 200, 10, String("Size"), 0);
    AddComboBox(10003, layoutAlignLeft, 100, 10);
    // The combo box must exist before its entries are added. The entry ids 512 and 1024 are also
    // the values that GetInt32 returns and selectCombo accepts.
    AddChild(10003, 512, String("512"));
    AddChild(10003, 1024, String("1024"));
    // Ends 10020 only, which puts the Close button beside the inner group, inside 10000.
    GroupEnd();
    AddButton(10004, 0, 160, 20, String("Close"));
    GroupEnd();
    AddUserArea(10010, layoutScaleFitH, 0, 15);
    // Attaching looks the gadget up by id, so the user area has to be added first. The gadget then
    // points at the dialog's own member rather than at a copy.
    AttachUserArea(status, 10010, userAreaCoreMessages);
    AddUserArea(10011, 0, 30, 10);
    AttachUserArea(plain, 10011, 0);
    return true;
  }
  // Selects 512 before `valuesOk` is consulted. The tests rely on 512 as the starting value: a
  // refused selection must still read 512, and a reopened dialog must not fall back to it.
  bool InitValues() override {
    ++inits;
    return SetInt32(10003, 512) && valuesOk;
  }
  // Button clicks and accepted combo selections both end up here, in the order they happen. Values
  // set through SetInt32 do not.
  bool Command(int32_t id, const BaseContainer&) override {
    commands.push_back(id);
    return true;
  }
  bool CoreMessage(int32_t id, const BaseContainer&) override {
    coreMessages.push_back(id);
    return true;
  }

  RecordingArea status;
  RecordingArea plain;
  // Set to false before Open to make the build stop ahead of the first gadget.
  bool layoutOk = true;
  // Set to false before Open to let the layout succeed and fail the step after it.
  bool valuesOk = true;
  int layouts = 0;
  int inits = 0;
  std::vector<int32_t> commands;
  std::vector<int32_t> coreMessages;
};

const char* kindName(GadgetKind kind) {
  // Indexed by the enumerator's value, so the names must stay in the order of GadgetKind, and a
  // new kind needs its name at the matching position.
  static const char* const names[] = {"Group", "CustomGui", "SeparatorV", "UserArea", "Button", "StaticText",
                                      "ComboBox"};
  return names[static_cast<int>(kind)];
}

// One line per gadget, indented by its depth: kind, id, flags, minimum size and title.
void outline(const std::vector<std::unique_ptr<Gadget>>& gadgets, int depth, std::vector<std::string>& lines) {
  // Goes depth first: a gadget's line comes before those of its children, and siblings keep the
  // order in which they were added. A gadget two levels down, such as the combo box, is indented
  // by four spaces.
  for (const auto& gadget : gadgets) {
    std::ostringstream line;
    line << std::string(2 * depth, ' ') << kindName(gadget->kind) << ' ' << gadget->id << " flags " << gadget->flags
         << " min " << gadget->minWidth << 'x' << gadget->minHeight << " '" << utf8Of(gadget->title) << "'";
    lines.push_back(line.str());
    outline(gadget->children, depth + 1, lines);
  }
}

// Starts at depth 0 with the top-level gadgets, giving one vector that a test can compare whole.
std::vector<std::string> outline(const GeDialog& dialog) {
  std::vector<std::string> lines;
  outline(dialog.layout(), 0, lines);
  return lines;
}

// The record of Open calls and the dialog drivers live outside any dialog and outlast a test.
// Clearing the record on both sides lets a test expect an exact number of calls, whichever tests
// ran before it.
class UiKit : public testing::Test {
 protected:
  void SetUp() override { clearOpenCalls(); }
  void TearDown() override {
    clearOpenCalls();
    // An empty driver removes the registered one. A driver may capture a test's locals by
    // reference, so one left behind would reach dead variables when a later test opens 1060211.
    setDialogDriver(1060211, {});
  }
};

}  // namespace

TEST_F(UiKit, TheLayoutIsRecordedAsNestedGadgetsWithTheirRawSettings) {
  KitDialog dialog;
  // Has to be set before Open, since Open builds the layout and that attaches the area.
  dialog.plain.minSize = {40, 5};
  ASSERT_TRUE(dialog.Open(DialogType::Async, 1055557, -1, -1));

  EXPECT_EQ(dialog.title(), String("Kit"));
  // The settings are expected as stored, not resolved to pixels: layoutScaleFitH shows as 56,
  // layoutAlignLeft as 8, and sizeFromContent as 524288 on each axis.
  EXPECT_EQ(outline(dialog), (std::vector<std::string>{
                                 "Group 10000 flags 56 min 0x0 ''",
                                 "  CustomGui 10001 flags 0 min 524288x524288 ''",
                                 "  SeparatorV 0 flags 0 min 5x0 ''",
                                 "  Group 10020 flags 0 min 0x0 'inner'",
                                 "    StaticText 10002 flags 0 min 200x10 'Size'",
                                 "    ComboBox 10003 flags 8 min 100x10 ''",
                                 "  Button 10004 flags 0 min 160x20 'Close'",
                                 "UserArea 10010 flags 56 min 0x15 ''",
                                 "UserArea 10011 flags 0 min 30x10 ''",
                             }));
  const Gadget& outer = *dialog.gadget(10000);
  // The trailing 3 is groupEqualCols | groupEqualRows, kept apart from the layout flags 56 of the
  // same group.
  EXPECT_EQ((std::vector<int32_t>{outer.columns, outer.rows, outer.groupFlags}), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(outer.border, (std::array<int32_t, 4>{5, 5, 5, 5}));
  EXPECT_EQ(outer.spacing, (std::array<int32_t, 2>{3, 3}));
  const Gadget& inner = *dialog.gadget(10020);
  EXPECT_EQ(inner.columns, 2);
  EXPECT_EQ(inner.border, (std::array<int32_t, 4>{5, 15, 5, 0}));
  // GroupSpace was called for the outer group only; the inner one stays at 0 and does not inherit
  // the 3.
  EXPECT_EQ(inner.spacing, (std::array<int32_t, 2>{0, 0}));

  const Gadget& button = *dialog.gadget(10001);
  EXPECT_EQ(button.customGuiId, customGuiBitmapButton);
  EXPECT_EQ(button.settings,
            (BaseContainer{{bitmapButtonButton, GeData(1)}, {bitmapButtonTooltip, GeData(String("Play"))}}));
  EXPECT_EQ(dialog.gadget(10003)->comboEntries,
            (std::vector<std::pair<int32_t, String>>{{512, String("512")}, {1024, String("1024")}}));

  // Attached areas: sized from the gadget (at least 1 a side), or larger when they ask for it.
  EXPECT_EQ(dialog.gadget(10010)->userArea, &dialog.status);
  EXPECT_EQ(dialog.gadget(10010)->userAreaFlags, userAreaCoreMessages);
  // `status` leaves `minSize` empty, so the gadget's 0 × 15 decides, with the width raised to 1.
  EXPECT_EQ((std::vector<int32_t>{dialog.status.GetWidth(), dialog.status.GetHeight()}),
            (std::vector<int32_t>{1, 15}));
  // Each axis is settled on its own: the gadget says 30 × 10 and the area asks for 40 × 5, which
  // gives 40 from the area and 10 from the gadget.
  EXPECT_EQ((std::vector<int32_t>{dialog.plain.GetWidth(), dialog.plain.GetHeight()}),
            (std::vector<int32_t>{40, 10}));
  EXPECT_EQ(dialog.status.inits, 1);
}

// Calls the builder on a dialog that was never opened, so no group is open at the start and the
// outline holds just what this test adds.
TEST_F(UiKit, BuilderCallsWithoutTheirGroupOrGadgetAreRefused) {
  KitDialog dialog;
  RecordingArea area;
  EXPECT_FALSE(dialog.GroupEnd());
  EXPECT_FALSE(dialog.GroupBorderSpace(1, 1, 1, 1));
  EXPECT_FALSE(dialog.GroupSpace(1, 1));
  // 4711 is no kind of custom gadget the kit knows. The refusal returns null and also leaves no
  // gadget behind, which the outline at the end confirms.
  EXPECT_EQ(dialog.AddCustomGui(1, 4711, String(), 0, 0, 0, {}), nullptr);
  dialog.AddButton(2, 0, 10, 10, String("b"));
  // Id 2 exists but is a button, so these two calls are refused for the kind of the gadget, not
  // for a missing id.
  EXPECT_FALSE(dialog.AddChild(2, 0, String("entry")));
  EXPECT_FALSE(dialog.AttachUserArea(area, 2, 0));
  // The refusal comes before the area is initialised.
  EXPECT_EQ(area.inits, 0);
  EXPECT_EQ(outline(dialog), (std::vector<std::string>{"Button 2 flags 0 min 10x10 'b'"}));
}

TEST_F(UiKit, StateCallsOnMissingIdsFailAndChangeNothing) {
  KitDialog dialog;
  ASSERT_TRUE(dialog.Open(DialogType::Async, 1055557, -1, -1));
  // A value no gadget holds, so a write by the failing GetInt32 would show.
  int32_t value = -7;
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"Enable", [&] { return dialog.Enable(999, false); }},
      {"SetInt32", [&] { return dialog.SetInt32(999, 1); }},
      {"GetInt32", [&] { return dialog.GetInt32(999, value); }},
      {"SetString", [&] { return dialog.SetString(999, String("x")); }},
      {"bitmapButton", [&] { return dialog.bitmapButton(999).has_value(); }},
      {"bitmapButton of a button", [&] { return dialog.bitmapButton(10004).has_value(); }},
      {"treeView", [&] { return dialog.treeView(10001) != nullptr; }},
      {"click", [&] { return dialog.click(999); }},
  };
  // Two of the rows use ids that do exist but name another kind of gadget: 10004 is a plain button
  // and 10001 a bitmap button, not a tree view.
  for (const auto& [name, call] : calls) EXPECT_FALSE(call()) << name;
  EXPECT_EQ(value, -7);
  EXPECT_TRUE(dialog.commands.empty());

  // The same calls on ids the layout has.
  EXPECT_TRUE(dialog.SetInt32(10003, 5000, 0, 2048));
  ASSERT_TRUE(dialog.GetInt32(10003, value));
  // 2048 is not one of the combo box's entries, so SetInt32 clamps to the range but does not check
  // the entries. Choosing by selectCombo does check them.
  EXPECT_EQ(value, 2048);  // clamped to the range given
  EXPECT_TRUE(dialog.SetString(10002, String("Resolution")));
  EXPECT_EQ(dialog.gadget(10002)->title, String("Resolution"));
}

// A click on a disabled gadget returns false and leaves no command. That is why 10004 comes first
// in the record although 10001 was clicked before it.
TEST_F(UiKit, ClicksReachCommandOnlyOnEnabledGadgets) {
  KitDialog dialog;
  ASSERT_TRUE(dialog.Open(DialogType::Async, 1055557, -1, -1));
  ASSERT_TRUE(dialog.Enable(10001, false));
  EXPECT_FALSE(dialog.gadget(10001)->enabled);
  EXPECT_FALSE(dialog.click(10001));
  EXPECT_TRUE(dialog.click(10004));
  ASSERT_TRUE(dialog.Enable(10001, true));
  EXPECT_TRUE(dialog.click(10001));
  EXPECT_EQ(dialog.commands, (std::vector<int32_t>{10004, 10001}));
}

TEST_F(UiKit, ComboSelectionTakesOnlyEntriesOfAnEnabledComboBox) {
  struct Case {
    int32_t id;
    int32_t value;
    bool disabled;
    bool accepted;
  };
  // Each case gets a fresh dialog, so it starts from the 512 of InitValues and an empty command
  // record.
  for (const Case& c : std::vector<Case>{{10003, 1024, false, true},
                                         {10003, 700, false, false},  // no entry
                                         {10003, 1024, true, false},
                                         {10004, 512, false, false},  // a button
                                         {999, 512, false, false}}) {
    KitDialog dialog;
    ASSERT_TRUE(dialog.Open(DialogType::Async, 1055557, -1, -1));
    if (c.disabled) dialog.Enable(c.id, false);
    EXPECT_EQ(dialog.selectCombo(c.id, c.value), c.accepted) << c.id << " " << c.value;
    int32_t value = 0;
    ASSERT_TRUE(dialog.GetInt32(10003, value));
    // A refused selection must leave the old value, an accepted one must store the new one.
    EXPECT_EQ(value, c.accepted ? c.value : 512) << c.id << " " << c.value;
    // An accepted selection gives one command with the combo box's id, not the entry's. The empty
    // record in the other cases also shows that filling in the start value raised no command.
    EXPECT_EQ(dialog.commands, c.accepted ? std::vector<int32_t>{c.id} : std::vector<int32_t>{});
  }
}

// A modal Open returns after the dialog has closed again, so a test can act on the open dialog
// only from a driver registered beforehand under the same id.
TEST_F(UiKit, AModalDialogRunsItsDriverWhileOpenThenCloses) {
  KitDialog dialog;
  std::vector<bool> openWhileDriven;
  // Runs inside Open. It captures `openWhileDriven` by reference and must therefore be removed
  // before this test's locals go.
  setDialogDriver(1060211, [&](GeDialog& shown) {
    openWhileDriven.push_back(shown.IsOpen());
    shown.click(10004);
  });
  EXPECT_TRUE(dialog.Open(DialogType::Modal, 1060211, -1, -1));
  EXPECT_FALSE(dialog.IsOpen());
  EXPECT_EQ(openWhileDriven, std::vector<bool>{true});
  EXPECT_EQ(dialog.commands, std::vector<int32_t>{10004});
  EXPECT_EQ((std::vector<int>{dialog.layouts, dialog.inits}), (std::vector<int>{1, 1}));

  // Without a driver it closes at once; each Open builds the layout again.
  setDialogDriver(1060211, {});
  EXPECT_TRUE(dialog.Open(DialogType::Modal, 1060211, -2, -2, 500, 160));
  EXPECT_FALSE(dialog.IsOpen());
  // Still the single click from the first run: the record belongs to the dialog object and is not
  // reset by opening it again.
  EXPECT_EQ(dialog.commands, std::vector<int32_t>{10004});
  EXPECT_EQ(dialog.layouts, 2);
  // The first call gave no size and is recorded with 0 × 0; the second keeps its 500 × 160.
  // Positions are recorded as passed.
  EXPECT_EQ(openCalls(), (std::vector<OpenCall>{{DialogType::Modal, 1060211, -1, -1, 0, 0, 0},
                                                {DialogType::Modal, 1060211, -2, -2, 500, 160, 0}}));
}

// The value 1024 tells the two outcomes apart: a rebuild would run InitValues again and bring back
// 512. The second Open still reports success and is counted.
TEST_F(UiKit, OpeningAnOpenDialogIsRecordedWithoutRebuildingIt) {
  KitDialog dialog;
  ASSERT_TRUE(dialog.Open(DialogType::Async, 1055557, -1, -1));
  ASSERT_TRUE(dialog.SetInt32(10003, 1024));
  EXPECT_TRUE(dialog.Open(DialogType::Async, 1055557, -1, -1));
  EXPECT_TRUE(dialog.IsOpen());
  EXPECT_EQ((std::vector<int>{dialog.layouts, dialog.inits}), (std::vector<int>{1, 1}));
  int32_t value = 0;
  EXPECT_TRUE(dialog.GetInt32(10003, value));
  EXPECT_EQ(value, 1024);
  EXPECT_EQ(openCalls().size(), 2u);
}

TEST_F(UiKit, ADialogWhoseLayoutOrValuesFailStaysClosedAndHearsNoBroadcast) {
  for (const bool layoutFails : {true, false}) {
    KitDialog dialog;
    // Exactly one stage fails per pass: first the layout with good values, then the values with a
    // good layout.
    dialog.layoutOk = !layoutFails;
    dialog.valuesOk = layoutFails;
    EXPECT_FALSE(dialog.Open(DialogType::Async, 1055557, -1, -1)) << layoutFails;
    EXPECT_FALSE(dialog.IsOpen());
    broadcastCoreMessage(coreDocumentRecalculated);
    EXPECT_TRUE(dialog.coreMessages.empty()) << layoutFails;
  }
  // Failed attempts are recorded as well, one for each pass of the loop.
  EXPECT_EQ(openCalls().size(), 2u);
}

TEST_F(UiKit, BroadcastsReachOpenAsyncDialogsAndTheAreasThatAskedForThem) {
  KitDialog open;
  KitDialog closed;
  KitDialog modal;
  // Held by pointer so that it can be destroyed while still open; the broadcast below must then no
  // longer reach it.
  auto destroyed = std::make_unique<KitDialog>();
  ASSERT_TRUE(open.Open(DialogType::Async, 1055557, -1, -1));
  ASSERT_TRUE(closed.Open(DialogType::Async, 1055557, -1, -1));
  ASSERT_TRUE(closed.Close());
  // No driver is registered for this id, so the dialog has opened and closed again by the time
  // Open returns.
  ASSERT_TRUE(modal.Open(DialogType::Modal, 1060211, -1, -1));
  ASSERT_TRUE(destroyed->Open(DialogType::Async, 1055557, -1, -1));
  destroyed.reset();

  broadcastCoreMessage(coreEditorMoved);
  EXPECT_EQ(open.coreMessages, std::vector<int32_t>{coreEditorMoved});
  EXPECT_EQ(open.status.coreMessages, std::vector<int32_t>{coreEditorMoved});
  // `plain` sits in the same open dialog but was attached with flags 0, so the message passes it
  // by.
  EXPECT_TRUE(open.plain.coreMessages.empty());
  EXPECT_TRUE(closed.coreMessages.empty());
  EXPECT_TRUE(modal.coreMessages.empty());

  // From another thread the message waits for the main loop.
  std::thread([] { broadcastCoreMessage(coreTimeChanged); }).join();
  // The thread has been joined, so its broadcast call is over; the unchanged record means the
  // message is waiting, not that it is late.
  EXPECT_EQ(open.coreMessages, std::vector<int32_t>{coreEditorMoved});
  // Delivers the waiting message on this thread, to the dialog and to its area alike.
  GetMainThreadQueue().drain();
  EXPECT_EQ(open.coreMessages, (std::vector<int32_t>{coreEditorMoved, coreTimeChanged}));
  EXPECT_EQ(open.status.coreMessages, (std::vector<int32_t>{coreEditorMoved, coreTimeChanged}));
}

TEST(UserArea, RedrawDrawsTheWholeAreaOnTheMainThreadAndOnlyCountsElsewhere) {
  RecordingArea area;
  area.paint = [](GeUserArea& surface, int32_t x2, int32_t y2) { surface.DrawRectangle(0, 0, x2, y2); };
  area.Redraw();  // no size yet: nothing to draw
  EXPECT_TRUE(area.drawn.empty());

  area.setSize(40, 15);
  area.Redraw();
  // Inclusive corners again: 40 × 15 ends at 39, 14.
  EXPECT_EQ(area.drawn, (std::vector<std::vector<int32_t>>{{0, 0, 39, 14}}));
  std::thread([&] { area.Redraw(true); }).join();
  EXPECT_EQ(area.drawn.size(), 1u);
  // All three requests count: the one without a size, the one that drew, and the one from the
  // other thread.
  EXPECT_EQ(area.redrawCount(), 3);
  // Each draw starts a fresh record.
  area.draw();
  // One entry although the area has drawn twice by now; records that piled up would give two.
  EXPECT_EQ(area.drawCalls(), (std::vector<DrawCall>{{DrawCall::Kind::FillRect, {0, 0, 39, 14}}}));
}

TEST(UserArea, DrawingCallsAreRecordedInOrderWithTheirArguments) {
  HostBitmap icon;
  ASSERT_TRUE(icon.allocate(16, 16));
  RecordingArea area;
  area.setSize(100, 15);
  area.paint = [&](GeUserArea& s, int32_t x2, int32_t y2) {
    s.OffScreenOn();
    // Takes a width and a height, hence the + 1 on the inclusive edges. The record holds corners
    // instead: 100 × 15 becomes {0, 0, 99, 14}.
    s.SetClippingRegion(0, 0, x2 + 1, y2 + 1);
    s.OffScreenBackground();
    s.DrawSetPen(Vec3{1, 0.5, 0});
    s.DrawEllipseFill(7, 7, 4, 4);
    s.DrawSetTextCol(1003, 999);
    s.DrawText(String("Sync"), x2, 1, textRight);
    // The two blit flags are recorded as their combined value 257, and the bitmap's own size
    // follows as 16, 16. The bitmap has to be alive while the area draws, not just when `paint` is
    // assigned.
    s.DrawBitmap(icon, 20, 0, 16, 16, 0, 0, 16, 16, blitAlpha | blitNormalScale);
  };
  area.draw();
  using K = DrawCall::Kind;
  EXPECT_EQ(area.drawCalls(), (std::vector<DrawCall>{
                                  {K::OffScreen},
                                  {K::Clip, {0, 0, 99, 14}},
                                  {K::Background},
                                  {K::Pen, {}, Vec3{1, 0.5, 0}},
                                  {K::FillEllipse, {7, 7, 4, 4}},
                                  {K::TextColors, {}, 1003, 999},
                                  {K::Text, {99, 1, textRight}, 0, 0, "Sync"},
                                  {K::Bitmap, {20, 0, 16, 16, 0, 0, 16, 16, 257}, 0, 0, "", 16, 16},
                              }));
  // Six units per character: 5 × 6 = 30, where counting bytes would give 36.
  EXPECT_EQ(area.DrawGetTextWidth(String("héllo")), 30);  // five characters, six bytes
  EXPECT_EQ(area.DrawGetFontHeight(), 12);
}

TEST(UserArea, InjectedMouseClicksReachInputEventAsTheHostsContainer) {
  // The first character goes into the highest byte: m is 6D, o is 6F, u is 75 and s is 73.
  static_assert(fourCc("mous") == 0x6D6F7573);
  RecordingArea area;
  // Channel, x and y are three different numbers, so swapped arguments would show in the
  // container.
  EXPECT_TRUE(area.injectMouse(2, 7, 3));
  EXPECT_EQ(area.inputs, (std::vector<BaseContainer>{{{inputDevice, GeData(deviceMouse)},
                                                      {inputChannel, GeData(2)},
                                                      {inputX, GeData(7)},
                                                      {inputY, GeData(3)}}}));
}

TEST(ClipMap, TextMetricsFollowTheFontSizeAndCountCharacters) {
  struct Case {
    double size;
    const char* text;
    int32_t width;
    int32_t height;
  };
  // A character is half the font size wide and a line is 1.25 times the size high. Size 12 gives 3
  // × 6 = 18 and 15; size 7 gives 2 × 3.5 = 7 and 8.75, rounded to 9. An empty text has no width
  // but keeps the line height.
  for (const Case& c : std::vector<Case>{{12, "abc", 18, 15},
                                         {10, "héllo", 25, 13},  // 12.5 rounds up
                                         {7, "ab", 7, 9},        // 8.75 rounds up
                                         {12, "", 0, 15}}) {
    GeClipMap map;
    map.SetFont(c.size);
    EXPECT_EQ(map.GetTextWidth(String(c.text)), c.width) << c.text;
    EXPECT_EQ(map.GetTextHeight(), c.height) << c.text;
  }
}

TEST(ClipMap, InitRefusesEmptyOversizedAndNon32BitCanvases) {
  struct Case {
    int32_t width, height, bits;
  };
  // The two oversized canvases lie just above 4096 × 4096 = 16777216 pixels: 4097 × 4096 is
  // 16781312, and 16777217 × 1 is one pixel more. One is nearly square and the other a single row,
  // so it is the pixel count that they share.
  for (const Case& c : std::vector<Case>{{0, 10, 32}, {10, 0, 32}, {-1, 5, 32}, {4097, 4096, 32},
                                         {16777217, 1, 32}, {10, 10, 24}}) {
    GeClipMap map;
    // Starts from a working canvas, so an empty bitmap afterwards comes from the refused Init and
    // not from a map that never had one.
    ASSERT_TRUE(map.Init(2, 2));
    EXPECT_FALSE(map.Init(c.width, c.height, c.bits)) << c.width << "x" << c.height << "@" << c.bits;
    EXPECT_TRUE(map.GetBitmap().isEmpty());  // the earlier canvas is gone too
  }
}

TEST(ClipMap, RectanglesAndTextCellsAreClippedToTheCanvas) {
  GeClipMap map;
  ASSERT_TRUE(map.Init(10, 4));
  map.BeginDraw();
  map.SetColor(255, 0, 0);
  // Both corners are inclusive, so what remains on the canvas is x 0 to 1 and y 0 to 1: the two
  // r's in the first two rows.
  map.FillRect(-3, -2, 1, 1);
  map.SetColor(0, 0, 255, 128);
  map.SetFont(4);                      // cells 2 wide, 5 high
  // The cells cover x 7 to 8 and 9 to 10, y 1 to 5; the canvas keeps x 7 to 9 and y 1 to 3.
  map.TextAt(7, 1, String("ab"));      // the second cell half outside, both cut at the bottom
  // The cells start at x -3 and -1. The second one reaches x 0, and the last row is y 3, so a
  // single pixel is left.
  map.TextAt(-3, 3, String("xy"));     // only the second cell's corner inside
  map.TextAt(20, 0, String("far"));    // entirely outside
  map.EndDraw();

  std::vector<std::string> picture;
  for (int32_t y = 0; y < map.GetBh(); ++y) {
    std::string row;
    for (int32_t x = 0; x < map.GetBw(); ++x) {
      const PixelRgba p = map.GetBitmap().pixel(x, y);
      // Transparent is tested first, so the letters stand for drawn pixels; a ? marks a colour the
      // test never set.
      row += p.a == 0 ? '.' : p.r == 255 ? 'r' : p.b == 255 ? 'b' : '?';
    }
    picture.push_back(row);
  }
  EXPECT_EQ(picture, (std::vector<std::string>{"rr........", "rr.....bbb", ".......bbb", "b......bbb"}));
  // Text fills its cells with the colour as set, alpha 128 included.
  EXPECT_EQ(map.GetBitmap().pixel(9, 1), (PixelRgba{0, 0, 255, 128}));
  map.Destroy();
  EXPECT_EQ(map.GetBw(), 0);
}

namespace {

// A tree of named elements: `next` is the sibling, `down` the first child.
struct Element {
  // Tests fill the elements by position in braces, so the order of the fields matters. The links
  // do not own what they point to.
  std::string name;
  int32_t width = 10;
  int32_t height = 10;
  bool opened = false;
  Element* next = nullptr;
  Element* down = nullptr;
  bool selected = false;
};

// Holds what DrawCell was handed, with inclusive edges; the test writes its expected cells in this
// field order.
struct CellRecord {
  std::string name;
  int32_t column, xmin, ymin, xmax, ymax;
  bool operator==(const CellRecord&) const = default;
};

// Two columns, ids 7 and 9: column 7 asks for the element's width and height, column 9 for 40 ×
// 11; each cell writes the element's name in the selection's colour.
constexpr int32_t nameColumn = 7;
constexpr int32_t kindColumn = 9;

class ElementFunctions : public TreeViewFunctions {
 public:
  // The root is itself the first row, and its `next` chain gives the other top-level rows.
  void* GetFirst(void* root, void*) override { return root; }
  void* GetNext(void*, void*, void* element) override { return at(element).next; }
  void* GetDown(void*, void*, void* element) override { return at(element).down; }
  int32_t GetColumnWidth(void*, void*, void* element, int32_t column) override {
    return column == nameColumn ? at(element).width : 40;
  }
  int32_t GetLineHeight(void*, void*, void* element, int32_t column) override {
    return column == nameColumn ? at(element).height : 11;
  }
  bool IsSelected(void*, void*, void* element) override { return at(element).selected; }
  // selectNew first clears each element listed in `all`, so an element missing from that list
  // would stay selected. Other modes leave the rest alone, and selectRemove clears just the given
  // one.
  void Select(void*, void*, void* element, int32_t mode) override {
    if (mode == selectNew)
      for (Element* e : all) e->selected = false;
    at(element).selected = mode != selectRemove;
  }
  bool IsOpened(void*, void*, void* element) override { return at(element).opened; }
  String GetName(void*, void*, void* element) override { return String(at(element).name); }
  int64_t GetId(void*, void*, void*) override { return 0; }
  int32_t GetDragType(void*, void*, void*) override { return -1; }
  void DrawCell(void*, void*, void* element, int32_t column, DrawCellInfo& info) override {
    cells.push_back({at(element).name, column, info.xmin, info.ymin, info.xmax, info.ymax});
    // The text colour carries the selection into the drawing record: 1157 for a selected element,
    // 1003 otherwise.
    info.frame->DrawSetTextCol(at(element).selected ? 1157 : 1003, 999);
    info.frame->DrawText(String(at(element).name), info.xmin, info.ymin);
  }

  std::vector<Element*> all;
  std::vector<CellRecord> cells;

 private:
  // The tree hands elements back as void*, so it must be given nothing but pointers to Element,
  // and none may be null here.
  static Element& at(void* element) { return *static_cast<Element*>(element); }
};

}  // namespace

TEST(TreeView, RefreshWalksOpenedElementsAndDrawsEveryCellInItsRectangle) {
  // `b` is closed and has the child `b1`, which must therefore get no row; `a` is open and shows
  // both of its children.
  Element a{"A", 30, 10, true}, a1{"A1", 50, 12}, a2{"A2", 20, 10}, b{"B", 10, 10, false}, b1{"B1"}, c{"C", 10, 14};
  a.next = &b, b.next = &c, a.down = &a1, a1.next = &a2, b.down = &b1;
  ElementFunctions functions;
  functions.all = {&a, &a1, &a2, &b, &b1, &c};

  KitDialog dialog;
  ASSERT_NE(dialog.AddCustomGui(10000, customGuiTreeView, String(), layoutScaleFitH, 1200, 220, {}), nullptr);
  TreeViewCustomGui* tree = dialog.treeView(10000);
  ASSERT_NE(tree, nullptr);
  EXPECT_FALSE(dialog.bitmapButton(10000).has_value());
  // Maps column ids to their kind. The higher id is listed first on purpose of the order check:
  // the columns are still expected as 7, then 9.
  const BaseContainer kinds = {{kindColumn, GeData(fourCc("user"))}, {nameColumn, GeData(fourCc("user"))}};
  EXPECT_FALSE(tree->SetLayout(0, {}));
  EXPECT_FALSE(tree->SetLayout(3, kinds));  // a column without its kind
  ASSERT_TRUE(tree->SetLayout(2, kinds));
  EXPECT_EQ(tree->columns(), 2);
  EXPECT_TRUE(tree->SetHeaderText(kindColumn, String("Kind")));
  // Headers go by column id, not by position: 1 would be a valid index with two columns but is no
  // id.
  EXPECT_FALSE(tree->SetHeaderText(1, String("an index, no id")));
  EXPECT_EQ(tree->headerText(kindColumn), String("Kind"));
  tree->SetRoot(&a, &functions, nullptr);
  tree->Refresh();

  // An element's children come directly after it and before its next sibling.
  EXPECT_EQ(tree->rows(), (std::vector<void*>{&a, &a1, &a2, &b, &c}));
  // Columns in id order: 7 is 50 wide (A1's), 9 is 40; rows are 11, 12, 11, 11 and 14 high.
  EXPECT_EQ(functions.cells, (std::vector<CellRecord>{{"A", 7, 0, 0, 49, 10},   {"A", 9, 50, 0, 89, 10},
                                                      {"A1", 7, 0, 11, 49, 22}, {"A1", 9, 50, 11, 89, 22},
                                                      {"A2", 7, 0, 23, 49, 33}, {"A2", 9, 50, 23, 89, 33},
                                                      {"B", 7, 0, 34, 49, 44},  {"B", 9, 50, 34, 89, 44},
                                                      {"C", 7, 0, 45, 49, 58},  {"C", 9, 50, 45, 89, 58}}));
  using K = DrawCall::Kind;
  // Cells are addressed by row index and column id; row 1 is A1.
  ASSERT_NE(tree->cell(1, kindColumn), nullptr);
  EXPECT_EQ(tree->cell(1, kindColumn)->drawCalls(),
            (std::vector<DrawCall>{{K::TextColors, {}, 1003, 999}, {K::Text, {50, 11, textLeft}, 0, 0, "A1"}}));
  // Five rows end at index 4, and 0 in the next check is not a column id; both give null instead
  // of a cell.
  EXPECT_EQ(tree->cell(5, nameColumn), nullptr);
  EXPECT_EQ(tree->cell(0, 0), nullptr);

  // A click selects through the functions and redraws the cells.
  EXPECT_TRUE(tree->select(1, selectNew));
  EXPECT_TRUE(tree->isSelected(1));
  EXPECT_FALSE(tree->isSelected(0));
  // Reading 1157 here shows that select redrew the cell without another Refresh, since the colour
  // is recorded while drawing.
  EXPECT_EQ(tree->cell(1, nameColumn)->drawCalls().front(), (DrawCall{K::TextColors, {}, 1157, 999}));
  EXPECT_TRUE(tree->select(1, selectRemove));
  EXPECT_FALSE(a1.selected);
  EXPECT_FALSE(tree->select(5, selectNew));
  EXPECT_FALSE(tree->isSelected(-1));
}

TEST(ResourceImage, LoadsFromTheResourceFolderAndKeepsTheNameOfWhatFailed) {
  zv::test::TempDir dir;
  HostBitmap image;
  ASSERT_TRUE(image.allocate(3, 2, true));
  ASSERT_TRUE(image.savePng(Filename(String(dir / "play.png"))));
  // Present but not decodable, while stop.png below does not exist at all; the two fail for
  // different reasons.
  dir.write("broken.png", "not an image");
  // The folder is a setting shared beyond this test, so it is set back below before the temporary
  // folder goes away.
  setPluginResourceFolder(Filename(String(dir.str())));

  struct Case {
    const char* name;
    bool loaded;
  };
  for (const Case& c : std::vector<Case>{{"play.png", true}, {"stop.png", false}, {"broken.png", false}}) {
    const ResourceImage loaded = ResourceImage::load(c.name);
    // The name is kept in the failing cases too, so a caller can say which image is missing.
    EXPECT_EQ(loaded.name(), c.name);
    EXPECT_EQ(loaded.loaded(), c.loaded) << c.name;
    EXPECT_EQ(loaded.bitmap().width(), c.loaded ? 3 : 0) << c.name;
  }
  setPluginResourceFolder(Filename());

  // A bitmap button shows the image by name, even one that did not load.
  KitDialog dialog;
  ASSERT_TRUE(dialog.Open(DialogType::Async, 1055557, -1, -1));
  std::optional<BitmapButtonHandle> button = dialog.bitmapButton(10001);
  ASSERT_TRUE(button.has_value());
  button->SetImage(ResourceImage::load("missing.png"));
  button->SetToggleState(true);
  // The handle works on the dialog's own gadget: what was set through it is read back from the
  // layout.
  EXPECT_EQ(dialog.gadget(10001)->image, "missing.png");
  EXPECT_TRUE(dialog.gadget(10001)->toggle);
}

TEST(HostEvents, EventAddIsCountedAndOpenedPagesAreRecorded) {
  // Both records are shared by the whole program, so they are emptied first to make the exact
  // counts hold whatever ran before.
  clearEventAddCount();
  clearOpenedUrls();
  EventAdd();
  EventAdd();
  EXPECT_EQ(eventAddCount(), 2);
  EXPECT_TRUE(GeOpenHTML(String("https://zorudeda.example/über")));
  // Recorded as UTF-8 text with the ü unescaped, exactly as it was passed in.
  EXPECT_EQ(openedUrls(), std::vector<std::string>{"https://zorudeda.example/über"});
  clearEventAddCount();
  clearOpenedUrls();
  EXPECT_EQ(eventAddCount(), 0);
  EXPECT_TRUE(openedUrls().empty());
}
