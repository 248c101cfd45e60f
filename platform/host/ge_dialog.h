// The host's dialogs: a plug-in derives from GeDialog, builds its layout in CreateLayout from
// gadgets with fixed ids, sets their values in InitValues and handles clicks in Command and the
// host's core messages in CoreMessage.
//
// Headless and recordable: the layout is recorded as a tree of gadgets (id, kind, raw layout
// flags, minimum size, title, settings, columns and rows, group flags, border and spacing), and
// each gadget keeps its state (enabled, image, toggle, text, combo entries and value, attached user
// area). Tests drive a dialog through click, selectCombo and the gadget accessors.
//
// Opening: every Open is recorded; CreateLayout runs on a fresh gadget tree, then each attached
// area gets the larger of its gadget's minimum size and its own GetMinSize, then InitValues. An
// asynchronous dialog stays open (and receives core messages) until Close or its destruction. A
// modal dialog runs the driver registered for its plug-in id (a test's script, e.g. "click
// 10004") and then closes; without a driver it closes at once: a modal Open never blocks. Open on
// a dialog already open only brings it to the front: it is recorded and returns true, the layout
// and values untouched.
//
// Layout flags are the host's raw numbers, recorded as given.
//
// Thread rules: dialogs live on the host's main thread.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ge_user_area.h"
#include "host_string.h"
#include "resource_image.h"
#include "tree_view.h"

namespace cinema {

// Layout flags used by the plug-in (the host's values).
inline constexpr int32_t layoutAlignLeft = 8;
inline constexpr int32_t layoutScaleFitH = 56;
inline constexpr int32_t layoutScaleFitV = 7;
// Group flags: equal column widths (1), equal row heights (2).
inline constexpr int32_t groupEqualCols = 1;
inline constexpr int32_t groupEqualRows = 2;
// A size given as "at least the content's" (the host's size value).
inline constexpr int32_t sizeFromContent = 0x80000;

// Custom gadget ids.
inline constexpr int32_t customGuiBitmapButton = 1000479;
inline constexpr int32_t customGuiTreeView = 1000475;

// Settings keys of a bitmap button: a push button, its tool tip.
inline constexpr int32_t bitmapButtonButton = fourCc("butt");
inline constexpr int32_t bitmapButtonTooltip = fourCc("ttip");

// Dialog types of Open.
enum class DialogType : int32_t { Modal = 10, Async = 20 };

enum class GadgetKind { Group, CustomGui, SeparatorV, UserArea, Button, StaticText, ComboBox };

struct Gadget {
  // The layout, as recorded.
  int32_t id = 0;
  GadgetKind kind = GadgetKind::Group;
  int32_t flags = 0;
  int32_t minWidth = 0;
  int32_t minHeight = 0;
  String title;  // a group's title, a button's or static text's label
  int32_t customGuiId = 0;
  BaseContainer settings;
  int32_t columns = 0;  // groups
  int32_t rows = 0;
  int32_t groupFlags = 0;
  std::array<int32_t, 4> border{};  // left, top, right, bottom
  std::array<int32_t, 2> spacing{};  // horizontal, vertical
  int32_t borderStyle = 0;          // static texts
  std::vector<std::unique_ptr<Gadget>> children;

  // The state.
  bool enabled = true;
  std::string image;  // the file name of the image set on a bitmap button ("" none, or empty)
  bool toggle = false;
  std::vector<std::pair<int32_t, String>> comboEntries;
  int32_t value = 0;  // combo box and SetInt32
  GeUserArea* userArea = nullptr;
  int32_t userAreaFlags = 0;
  std::unique_ptr<TreeViewCustomGui> treeView;  // a tree-view custom gadget
};

// What AddCustomGui hands back for a bitmap button: the gadget's image and toggle state.
class BitmapButtonHandle {
 public:
  explicit BitmapButtonHandle(Gadget& gadget) : gadget_(gadget) {}
  // Shows `image` (not copied: the handle keeps its name, the plug-in keeps the bitmap).
  void SetImage(const ResourceImage& image) { gadget_.image = image.name(); }
  void SetToggleState(bool on) { gadget_.toggle = on; }

 private:
  Gadget& gadget_;
};

class GeDialog {
 public:
  GeDialog() = default;
  GeDialog(const GeDialog&) = delete;
  GeDialog& operator=(const GeDialog&) = delete;
  virtual ~GeDialog();

  virtual bool CreateLayout() { return true; }
  virtual bool InitValues() { return true; }
  virtual bool Command(int32_t id, const BaseContainer& msg) {
    (void)id;
    (void)msg;
    return true;
  }
  virtual bool CoreMessage(int32_t id, const BaseContainer& msg) {
    (void)id;
    (void)msg;
    return true;
  }

  // Opens the dialog (see above); false when CreateLayout fails (the dialog stays closed).
  bool Open(DialogType type, int32_t pluginId, int32_t x, int32_t y, int32_t width = 0, int32_t height = 0,
            int32_t subId = 0);
  bool Close();
  bool IsOpen() const { return open_; }
  // The host reopens a dialog that its saved window layout holds: asynchronous under `pluginId`
  // and `subId` at the host's default place. The stand-in keeps no layouts of its own, so
  // `secret` (the host's layout data) only has to be there: false without it, else Open's result.
  bool RestoreLayout(int32_t pluginId, int32_t subId, void* secret);

  // Layout building, inside CreateLayout. Each Add... appends to the innermost open group (the top
  // level when none is open); GroupBorderSpace and GroupSpace set the innermost open group's and
  // return false when none is open; GroupEnd returns false when none is open.
  void SetTitle(const String& title) { title_ = title; }
  bool GroupBegin(int32_t id, int32_t flags, int32_t columns, int32_t rows, const String& title, int32_t groupFlags,
                  int32_t minWidth = 0, int32_t minHeight = 0);
  bool GroupEnd();
  bool GroupBorderSpace(int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool GroupSpace(int32_t horizontal, int32_t vertical);
  // A custom gadget: a bitmap button (1000479) or a tree view (1000475); null for another id.
  // Use bitmapButton(id) or treeView(id) for its handle.
  Gadget* AddCustomGui(int32_t id, int32_t customGuiId, const String& name, int32_t flags, int32_t minWidth,
                       int32_t minHeight, const BaseContainer& settings);
  bool AddSeparatorV(int32_t width);
  bool AddUserArea(int32_t id, int32_t flags, int32_t minWidth = 0, int32_t minHeight = 0);
  // Attaches `area` to the user-area gadget `id` (false for another kind): sizes it to the
  // gadget's minimum size (each side at least 1), then calls its Init and returns its result.
  // The area must outlive the layout (a member of the dialog does).
  bool AttachUserArea(GeUserArea& area, int32_t id, int32_t userAreaFlags);
  bool AddButton(int32_t id, int32_t flags, int32_t minWidth, int32_t minHeight, const String& name);
  bool AddStaticText(int32_t id, int32_t flags, int32_t minWidth, int32_t minHeight, const String& name,
                     int32_t borderStyle);
  bool AddComboBox(int32_t id, int32_t flags, int32_t minWidth = 0, int32_t minHeight = 0);
  // Appends an entry to the combo box `id`; false for another kind.
  bool AddChild(int32_t id, int32_t value, const String& label);

  // Gadget state. Each returns false (and changes nothing) for an id the layout lacks.
  bool Enable(int32_t id, bool enabled);
  // Sets the value, clamped to min..max (when min <= max); step and tristate are the host's
  // display settings and are not kept.
  bool SetInt32(int32_t id, int32_t value, int32_t min = INT32_MIN, int32_t max = INT32_MAX, int32_t step = 1,
                bool tristate = false);
  bool GetInt32(int32_t id, int32_t& value) const;
  bool SetString(int32_t id, const String& text);
  std::optional<BitmapButtonHandle> bitmapButton(int32_t id);
  TreeViewCustomGui* treeView(int32_t id);

  // For the host and tests.
  String title() const { return title_; }
  int32_t pluginId() const { return pluginId_; }
  // The first gadget of `id` in layout order (groups may share ids with other gadgets, so the
  // state calls act on the first too); null when the layout has none.
  const Gadget* gadget(int32_t id) const;
  Gadget* gadget(int32_t id);
  // The top level of the layout, in order.
  const std::vector<std::unique_ptr<Gadget>>& layout() const { return root_.children; }
  // Runs Command(id) as a click on the gadget; false (and no Command) when the gadget is missing
  // or disabled, else Command's result.
  bool click(int32_t id);
  // Sets a combo box's value, then runs Command(id); false (and nothing changed) when the gadget
  // is no combo box, is disabled, or the value is not an entry; else Command's result.
  bool selectCombo(int32_t id, int32_t value);
  // Delivers a core message to the dialog, then to its attached areas whose flags include
  // userAreaCoreMessages.
  void deliverCoreMessage(int32_t id, const BaseContainer& msg);

 private:
  Gadget* add(std::unique_ptr<Gadget> gadget);
  void resetLayout();
  void sizeAttachedAreas();

  String title_;
  int32_t pluginId_ = 0;  // of the last Open
  bool open_ = false;
  bool async_ = false;  // open and registered for broadcastCoreMessage
  Gadget root_;
  std::vector<Gadget*> groups_;  // the open groups, innermost last
};

// One recorded Open: dialog type, plug-in id, position, size and sub-id. `openCalls` gives the
// most recent ones.
struct OpenCall {
  DialogType type;
  int32_t pluginId;
  int32_t x, y, width, height, subId;
  bool operator==(const OpenCall&) const = default;
};
std::vector<OpenCall> openCalls();
void clearOpenCalls();

// The user of the modal dialogs opened under `pluginId`: called once the dialog's values are set,
// before it closes. An empty driver removes it.
void setDialogDriver(int32_t pluginId, std::function<void(GeDialog& dialog)> driver);

// The host's core message `id` (with an empty container) to every open asynchronous dialog and its
// areas, in the order they opened. On the main thread it is delivered at once; from another
// thread it is queued as a main-thread job and reaches the dialogs open when the job runs.
void broadcastCoreMessage(int32_t id);

// The open asynchronous dialog last opened under `pluginId`, as the user finds its window; null
// when there is none. Main thread.
GeDialog* openDialog(int32_t pluginId);

}  // namespace cinema
