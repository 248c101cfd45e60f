/*
 * Runs plug-in dialogs without a window: the layout calls build a tree of gadgets, and lookups,
 * clicks and messages then work on that tree. Open records the call, rebuilds the tree, sizes the
 * attached areas and has the values set, after which a modal dialog is handed to its driver and
 * closed, while an asynchronous one joins a shared list. Broadcasts and openDialog work from that
 * list, which a dialog leaves in Close or its destructor. The mutex covers only the shared record,
 * drivers and list, and is released before a driver or dialog handler runs.
 */
#include "ge_dialog.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "main_thread_queue.h"
#include "os/recent_records.h"

namespace cinema {

namespace {

// What the host keeps across dialogs: the Open record, the modal drivers and the open
// asynchronous dialogs (in the order they opened). Guarded: tests read the record from any thread.
struct DialogHost {
  std::mutex mutex;
  zv::os::RecentRecords<OpenCall> openCalls;
  std::map<int32_t, std::function<void(GeDialog&)>> drivers;
  // Not owned: a dialog takes itself off the list in Close or its destructor, so no pointer here
  // outlives its dialog.
  std::vector<GeDialog*> asyncDialogs;
};

DialogHost& host() {
  static DialogHost instance;
  return instance;
}

void registerAsync(GeDialog* dialog) {
  std::lock_guard lock(host().mutex);
  host().asyncDialogs.push_back(dialog);
}

void unregisterAsync(GeDialog* dialog) {
  std::lock_guard lock(host().mutex);
  std::erase(host().asyncDialogs, dialog);
}

// Compares addresses only and never follows the pointer, so it may be asked about a dialog that
// has since been destroyed.
bool isRegistered(GeDialog* dialog) {
  std::lock_guard lock(host().mutex);
  return std::find(host().asyncDialogs.begin(), host().asyncDialogs.end(), dialog) != host().asyncDialogs.end();
}

// Hands back a copy so the driver runs with the mutex free; it may then open dialogs or replace
// itself, which would otherwise lock the same mutex twice.
std::function<void(GeDialog&)> driverOf(int32_t pluginId) {
  std::lock_guard lock(host().mutex);
  const auto found = host().drivers.find(pluginId);
  return found == host().drivers.end() ? nullptr : found->second;
}

// Depth first, in layout order.
const Gadget* findGadget(const Gadget& parent, int32_t id) {
  for (const std::unique_ptr<Gadget>& child : parent.children) {
    if (child->id == id) return child.get();
    if (const Gadget* found = findGadget(*child, id)) return found;
  }
  return nullptr;
}

// Gathers the gadgets with an area attached, not merely those of the user-area kind, so callers
// can use userArea without a null test.
void collectAreas(Gadget& parent, std::vector<Gadget*>& areas) {
  for (const std::unique_ptr<Gadget>& child : parent.children) {
    if (child->userArea) areas.push_back(child.get());
    collectAreas(*child, areas);
  }
}

}  // namespace

GeDialog::~GeDialog() { unregisterAsync(this); }

bool GeDialog::Open(DialogType type, int32_t pluginId, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t subId) {
  {
    std::lock_guard lock(host().mutex);
    host().openCalls.add({type, pluginId, x, y, width, height, subId});
  }
  if (open_) return true;  // already shown: the host only brings it to the front

  // Set before the callbacks, so CreateLayout and InitValues can already ask for pluginId(); a
  // failed Open keeps the new id.
  pluginId_ = pluginId;
  resetLayout();
  if (!CreateLayout()) return false;
  sizeAttachedAreas();
  if (!InitValues()) return false;
  // Set before the driver runs: IsOpen is then true for it, and an Open on this dialog from inside
  // the driver returns at once instead of rebuilding the tree under it.
  open_ = true;
  if (type == DialogType::Async) {
    async_ = true;
    registerAsync(this);
    return true;
  }
  // Modal: the driver plays the user, then the dialog closes (if the driver did not close it).
  if (const std::function<void(GeDialog&)> driver = driverOf(pluginId)) driver(*this);
  Close();
  return true;
}

bool GeDialog::RestoreLayout(int32_t pluginId, int32_t subId, void* secret) {
  if (secret == nullptr) return false;
  return Open(DialogType::Async, pluginId, -1, -1, 0, 0, subId);
}

// The gadget tree is left in place, so values can still be read after closing, until the next Open
// replaces it.
bool GeDialog::Close() {
  if (async_) unregisterAsync(this);
  async_ = false;
  open_ = false;
  return true;
}

// groups_ points into the tree, so both are cleared together; a group left open by an earlier
// layout would otherwise leave a dangling pointer for add to follow.
void GeDialog::resetLayout() {
  root_ = Gadget();
  groups_.clear();
}

// The host's layout pass: an area gets at least what it asks for, and at least one pixel a side.
void GeDialog::sizeAttachedAreas() {
  std::vector<Gadget*> areas;
  collectAreas(root_, areas);
  for (Gadget* gadget : areas) {
    int32_t width = 0;
    int32_t height = 0;
    // A failed GetMinSize may have written to its outputs, so both are reset.
    if (!gadget->userArea->GetMinSize(width, height)) width = height = 0;
    // With a gadget minimum of 100 and an area asking for 60 the side is 100; with 0 and 0 it is
    // 1.
    gadget->userArea->setSize(std::max({gadget->minWidth, width, 1}), std::max({gadget->minHeight, height, 1}));
  }
}

// The returned pointer stays valid while siblings are added, because the vector moves only the
// unique_ptrs and not the gadgets. It ends with the next resetLayout.
Gadget* GeDialog::add(std::unique_ptr<Gadget> gadget) {
  Gadget& parent = groups_.empty() ? root_ : *groups_.back();
  parent.children.push_back(std::move(gadget));
  return parent.children.back().get();
}

namespace {

std::unique_ptr<Gadget> makeGadget(int32_t id, GadgetKind kind, int32_t flags, int32_t minWidth, int32_t minHeight,
                                   const String& title = String()) {
  auto gadget = std::make_unique<Gadget>();
  gadget->id = id;
  gadget->kind = kind;
  gadget->flags = flags;
  gadget->minWidth = minWidth;
  gadget->minHeight = minHeight;
  gadget->title = title;
  return gadget;
}

}  // namespace

bool GeDialog::GroupBegin(int32_t id, int32_t flags, int32_t columns, int32_t rows, const String& title,
                          int32_t groupFlags, int32_t minWidth, int32_t minHeight) {
  auto group = makeGadget(id, GadgetKind::Group, flags, minWidth, minHeight, title);
  group->columns = columns;
  group->rows = rows;
  group->groupFlags = groupFlags;
  groups_.push_back(add(std::move(group)));
  return true;
}

bool GeDialog::GroupEnd() {
  if (groups_.empty()) return false;
  groups_.pop_back();
  return true;
}

bool GeDialog::GroupBorderSpace(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (groups_.empty()) return false;
  groups_.back()->border = {left, top, right, bottom};
  return true;
}

bool GeDialog::GroupSpace(int32_t horizontal, int32_t vertical) {
  if (groups_.empty()) return false;
  groups_.back()->spacing = {horizontal, vertical};
  return true;
}

Gadget* GeDialog::AddCustomGui(int32_t id, int32_t customGuiId, const String& name, int32_t flags, int32_t minWidth,
                               int32_t minHeight, const BaseContainer& settings) {
  if (customGuiId != customGuiBitmapButton && customGuiId != customGuiTreeView) return nullptr;
  auto gadget = makeGadget(id, GadgetKind::CustomGui, flags, minWidth, minHeight, name);
  gadget->customGuiId = customGuiId;
  gadget->settings = settings;
  if (customGuiId == customGuiTreeView) gadget->treeView = std::make_unique<TreeViewCustomGui>();
  return add(std::move(gadget));
}

bool GeDialog::AddSeparatorV(int32_t width) {
  add(makeGadget(0, GadgetKind::SeparatorV, 0, width, 0));
  return true;
}

bool GeDialog::AddUserArea(int32_t id, int32_t flags, int32_t minWidth, int32_t minHeight) {
  add(makeGadget(id, GadgetKind::UserArea, flags, minWidth, minHeight));
  return true;
}

bool GeDialog::AttachUserArea(GeUserArea& area, int32_t id, int32_t userAreaFlags) {
  Gadget* gadget = this->gadget(id);
  if (!gadget || gadget->kind != GadgetKind::UserArea) return false;
  gadget->userArea = &area;
  gadget->userAreaFlags = userAreaFlags;
  // A first size, so that Init sees at least one pixel a side; for an area attached during
  // CreateLayout, Open sizes it again once the tree is complete.
  area.setSize(std::max(gadget->minWidth, 1), std::max(gadget->minHeight, 1));
  return area.Init();
}

bool GeDialog::AddButton(int32_t id, int32_t flags, int32_t minWidth, int32_t minHeight, const String& name) {
  add(makeGadget(id, GadgetKind::Button, flags, minWidth, minHeight, name));
  return true;
}

bool GeDialog::AddStaticText(int32_t id, int32_t flags, int32_t minWidth, int32_t minHeight, const String& name,
                             int32_t borderStyle) {
  add(makeGadget(id, GadgetKind::StaticText, flags, minWidth, minHeight, name))->borderStyle = borderStyle;
  return true;
}

bool GeDialog::AddComboBox(int32_t id, int32_t flags, int32_t minWidth, int32_t minHeight) {
  add(makeGadget(id, GadgetKind::ComboBox, flags, minWidth, minHeight));
  return true;
}

bool GeDialog::AddChild(int32_t id, int32_t value, const String& label) {
  Gadget* combo = gadget(id);
  if (!combo || combo->kind != GadgetKind::ComboBox) return false;
  combo->comboEntries.emplace_back(value, label);
  return true;
}

bool GeDialog::Enable(int32_t id, bool enabled) {
  Gadget* target = gadget(id);
  if (target) target->enabled = enabled;
  return target != nullptr;
}

bool GeDialog::SetInt32(int32_t id, int32_t value, int32_t min, int32_t max, int32_t step, bool tristate) {
  (void)step, (void)tristate;
  Gadget* target = gadget(id);
  if (!target) return false;
  // std::clamp is undefined when min exceeds max, so such a range is ignored. With 0 to 10, a
  // value of 12 is stored as 10.
  target->value = min <= max ? std::clamp(value, min, max) : value;
  return true;
}

bool GeDialog::GetInt32(int32_t id, int32_t& value) const {
  const Gadget* source = gadget(id);
  if (source) value = source->value;
  return source != nullptr;
}

bool GeDialog::SetString(int32_t id, const String& text) {
  Gadget* target = gadget(id);
  if (target) target->title = text;
  return target != nullptr;
}

std::optional<BitmapButtonHandle> GeDialog::bitmapButton(int32_t id) {
  Gadget* target = gadget(id);
  // Other gadget kinds keep customGuiId 0, so this one test rules them out too. The handle refers
  // to the gadget itself and must not be used after the layout is rebuilt.
  if (!target || target->customGuiId != customGuiBitmapButton) return std::nullopt;
  return BitmapButtonHandle(*target);
}

TreeViewCustomGui* GeDialog::treeView(int32_t id) {
  Gadget* target = gadget(id);
  return target ? target->treeView.get() : nullptr;
}

const Gadget* GeDialog::gadget(int32_t id) const { return findGadget(root_, id); }

// as_const picks the const overload; without it the function would call itself without end.
// Casting const away is sound because root_ belongs to this non-const dialog.
Gadget* GeDialog::gadget(int32_t id) { return const_cast<Gadget*>(std::as_const(*this).gadget(id)); }

bool GeDialog::click(int32_t id) {
  const Gadget* target = gadget(id);
  if (!target || !target->enabled) return false;
  return Command(id, BaseContainer());
}

bool GeDialog::selectCombo(int32_t id, int32_t value) {
  Gadget* combo = gadget(id);
  if (!combo || combo->kind != GadgetKind::ComboBox || !combo->enabled) return false;
  const auto& entries = combo->comboEntries;
  if (std::none_of(entries.begin(), entries.end(), [value](const auto& entry) { return entry.first == value; }))
    return false;
  // Stored before Command, so the handler reads the new choice through GetInt32. Picking the
  // current value again still runs Command.
  combo->value = value;
  return Command(id, BaseContainer());
}

void GeDialog::deliverCoreMessage(int32_t id, const BaseContainer& msg) {
  CoreMessage(id, msg);
  // Collected after the dialog's own handling, which may rebuild the layout.
  std::vector<Gadget*> areas;
  collectAreas(root_, areas);
  for (Gadget* gadget : areas)
    if (gadget->userAreaFlags & userAreaCoreMessages) gadget->userArea->CoreMessage(id, msg);
}

std::vector<OpenCall> openCalls() {
  std::lock_guard lock(host().mutex);
  return host().openCalls.copy();
}

void clearOpenCalls() {
  std::lock_guard lock(host().mutex);
  host().openCalls.clear();
}

void setDialogDriver(int32_t pluginId, std::function<void(GeDialog& dialog)> driver) {
  std::lock_guard lock(host().mutex);
  if (driver)
    host().drivers[pluginId] = std::move(driver);
  else
    host().drivers.erase(pluginId);
}

void broadcastCoreMessage(int32_t id) {
  GetMainThreadQueue().runOnMainThread(
      [id] {
        std::vector<GeDialog*> dialogs;
        {
          // Works on a copy, since handlers may call Open or Close, which take this mutex and
          // change the list. A dialog opened meanwhile is not in the copy and misses this message.
          std::lock_guard lock(host().mutex);
          dialogs = host().asyncDialogs;
        }
        // A dialog's handler may close or destroy another: each is checked before it is reached.
        for (GeDialog* dialog : dialogs)
          if (isRegistered(dialog)) dialog->deliverCoreMessage(id, BaseContainer());
      },
      false);
}

GeDialog* openDialog(int32_t pluginId) {
  std::lock_guard lock(host().mutex);
  const auto& dialogs = host().asyncDialogs;
  // Searches from the back, so if two open dialogs share the id the later one is found.
  const auto found =
      std::find_if(dialogs.rbegin(), dialogs.rend(), [pluginId](GeDialog* dialog) { return dialog->pluginId() == pluginId; });
  return found == dialogs.rend() ? nullptr : *found;
}

}  // namespace cinema
