/*
 * Keeps a list of sync problems and shows it as rows of a tree view whose cells are painted by
 * hand. Free functions reach the single dialog through dialogSlot; the dialog owns the deque of
 * rows and hands its address to the tree as the root, and the shared SyncExcptionTreeViewFunctions
 * walks that deque and paints from it. Elements are stored as links and searched for while
 * painting. The selection is a raw row address held in the shared functions object, so it has to
 * be cleared before rows are dropped, which clearProblems does, also for the destructor.
 */
#include "ui/sync_problem_dialog.h"

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "document_list.h"
#include "host_bitmap.h"
#include "ui/status_user_area.h"

namespace Zv {

namespace {

// Indexed by element type, so the order must follow elementMaterial to elementLight.
constexpr std::array<const char*, 4> iconFiles = {"SEI_material.png", "SEI_mesh.png", "SEI_camera.png",
                                                  "SEI_light.png"};
// Indexed by column id minus columnState: columnElement gives 1002 - 1000 = 2, "element".
constexpr std::array<const char*, 5> headers = {"state", "type", "element", "parameter", "problem"};

// A 16 pixel icon drawn 2 below the row's top leaves 2 pixels free beneath it; changing either
// size means changing the offsets in DrawCell and drawElement.
constexpr int32_t lineHeight = 20;
constexpr int32_t iconSize = 16;
// The host's theme colours of a row's texts.
constexpr int32_t colorText = 1003;
constexpr int32_t colorSelectedText = 1157;
constexpr int32_t colorTransparent = 999;

// A row's states 0, 1 and 2 take the status line's connected, busy and error colours.
cinema::Vec3 stateColor(int32_t state) {
  // State 2 becomes 1 + 2 = 3, statusError. The range check keeps other values from reaching
  // unrelated status colours, for instance -1, which would land on statusIdle.
  return state >= 0 && state <= 2 ? statusStateColor(statusConnected + state) : cinema::Vec3{};
}

cinema::BaseDocument* documentWithSerial(uint64_t serial) {
  for (cinema::BaseDocument* document : cinema::documentList().documents()) {
    if (document->GetSerial() == serial) return document;
  }
  return nullptr;
}

// Depth first through the object tree from `first` and its siblings.
cinema::HostObject* findObject(cinema::HostObject* first, uint64_t guid) {
  // Siblings are handled by the loop and children by recursion, so the call depth grows with the
  // nesting of the tree and not with the number of objects on one level.
  for (cinema::HostObject* object = first; object; object = object->next()) {
    if (object->guid() == guid) return object;
    if (cinema::HostObject* found = findObject(object->firstChild(), guid)) return found;
  }
  return nullptr;
}

// Blits all of `bitmap` into a 16 × 16 square at (x, y).
void drawIcon(cinema::DrawSurface& frame, const cinema::HostBitmap& bitmap, int32_t x, int32_t y) {
  frame.DrawBitmap(bitmap, x, y, iconSize, iconSize, 0, 0, bitmap.width(), bitmap.height(),
                   cinema::blitNormalScale);
}

// The cast holds only because SetRoot is given the address of a SyncProblemList; a different root
// type would have to change here as well.
SyncProblemList& listOf(void* root) { return *static_cast<SyncProblemList*>(root); }

std::unique_ptr<SyncExcptionDialog>& dialogSlot() {
  static std::unique_ptr<SyncExcptionDialog> dialog;
  return dialog;
}

}  // namespace

// ElementLink

ElementLink ElementLink::to(const cinema::BaseDocument& document, const cinema::HostObject& object) {
  return {Kind::object, document.GetSerial(), object.guid()};
}

ElementLink ElementLink::to(const cinema::BaseDocument& document, const cinema::HostMaterial& material) {
  return {Kind::material, document.GetSerial(), material.guid()};
}

cinema::HostObject* ElementLink::object() const {
  if (kind != Kind::object) return nullptr;
  const cinema::BaseDocument* document = documentWithSerial(documentSerial);
  return document ? findObject(document->firstObject(), guid) : nullptr;
}

cinema::HostMaterial* ElementLink::material() const {
  if (kind != Kind::material) return nullptr;
  const cinema::BaseDocument* document = documentWithSerial(documentSerial);
  if (!document) return nullptr;
  for (const auto& material : document->materials()) {
    if (material->guid() == guid) return material.get();
  }
  return nullptr;
}

const cinema::HostNode* ElementLink::node() const {
  // A link of kind none falls through to material(), whose own kind check turns it into null.
  if (kind == Kind::object) return object();
  return material();
}

// SyncExcptionDialog

SyncExcptionDialog::~SyncExcptionDialog() { clearProblems(); }

// The gadget has to be added before treeView can find it, and columns and root are set before the
// first Refresh, which needs both.
bool SyncExcptionDialog::CreateLayout() {
  // Border style 3; the header shown, no lines, rows in alternating shades, resizable columns.
  cinema::BaseContainer settings;
  settings[cinema::fourCc("brdr")] = cinema::GeData(int32_t{3});
  for (const int32_t flag : {cinema::fourCc("tvhh"), cinema::fourCc("tvhl"), cinema::fourCc("tvab"),
                             cinema::fourCc("rsiz")}) {
    settings[flag] = cinema::GeData(int32_t{1});
  }
  AddCustomGui(syncProblemTreeId, cinema::customGuiTreeView, cinema::String(), cinema::layoutScaleFitH, 1200, 220,
               settings);
  cinema::TreeViewCustomGui* tree = treeView(syncProblemTreeId);
  if (!tree) return false;

  cinema::BaseContainer columns;
  for (int32_t column = columnState; column <= columnProblem; ++column) {
    // The "user" type makes the host call DrawCell for the column instead of drawing the cell
    // itself.
    columns[column] = cinema::GeData(cinema::fourCc("user"));
  }
  tree->SetLayout(5, columns);
  for (int32_t column = columnState; column <= columnProblem; ++column) {
    tree->SetHeaderText(column, cinema::String(headers[column - columnState]));
  }
  // The tree keeps working on this member directly, so rows added later need a refresh but no new
  // root.
  tree->SetRoot(&problems_, &syncProblemTreeFunctions(), this);
  tree->Refresh();
  return true;
}

bool SyncExcptionDialog::InitValues() {
  if (cinema::BaseDocument* document = cinema::GetActiveDocument()) {
    int32_t index = 0;
    // Follows next() alone, so children get no row. Three top-level objects give the problem texts
    // "0", "1" and "2".
    for (const cinema::HostObject* object = document->firstObject(); object; object = object->next(), ++index) {
      // Test rows, as the dialog has no real source of problems yet.
      addProblem(2, elementMaterial, ElementLink::to(*document, *object), cinema::String("test"),
                 cinema::String(std::to_string(index)));
    }
  }
  // addProblem leaves the tree alone, so one refresh here covers the whole batch.
  refreshTree();
  return GeDialog::InitValues();
}

bool SyncExcptionDialog::addProblem(int32_t state, int32_t elementType, ElementLink element,
                                    cinema::String parameter, cinema::String problem) {
  try {
    // The size is read before the row goes in, so it equals the row's position: 0 for the first.
    // If the allocation throws, push_back leaves the list as it was.
    problems_.push_back({state, elementType, element, std::move(parameter), std::move(problem), problems_.size()});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void SyncExcptionDialog::clearProblems() {
  // The selection may be one of these rows; it must not outlive them.
  syncProblemTreeFunctions().clearSelection();
  problems_.clear();
  refreshTree();
}

void SyncExcptionDialog::refreshTree() {
  // Looked up each time: every opening builds a new gadget.
  if (cinema::TreeViewCustomGui* tree = treeView(syncProblemTreeId)) tree->Refresh();
}

// SyncExcptionTreeViewFunctions

void* SyncExcptionTreeViewFunctions::GetFirst(void* root, void*) {
  SyncProblemList& list = listOf(root);
  // The empty case needs its own answer, since front() on an empty deque is undefined.
  return list.empty() ? nullptr : &list.front();
}

void* SyncExcptionTreeViewFunctions::GetNext(void* root, void*, void* element) {
  SyncProblemList& list = listOf(root);
  // A deque is not contiguous, so the stored index leads to the next row, not pointer arithmetic.
  // In a list of five, index 4 gives 5, which is past the end and ends the walk.
  const size_t next = static_cast<SyncProblem*>(element)->index + 1;
  return next < list.size() ? &list[next] : nullptr;
}

int32_t SyncExcptionTreeViewFunctions::GetColumnWidth(void*, void*, void*, int32_t column) {
  // Two columns of 65 and three of 240 add up to 850 pixels.
  return column >= columnElement && column <= columnProblem ? 240 : 65;
}

int32_t SyncExcptionTreeViewFunctions::GetLineHeight(void*, void*, void*, int32_t) { return lineHeight; }

bool SyncExcptionTreeViewFunctions::IsSelected(void*, void*, void* element) {
  // Without the null check a null element would count as selected whenever nothing is selected.
  return element && element == selected_;
}

void SyncExcptionTreeViewFunctions::Select(void*, void*, void* element, int32_t mode) {
  selected_ = mode == cinema::selectRemove ? nullptr : static_cast<const SyncProblem*>(element);
}

bool SyncExcptionTreeViewFunctions::IsOpened(void*, void*, void*) { return true; }

// The row's texts are painted in DrawCell, so no name is supplied here.
cinema::String SyncExcptionTreeViewFunctions::GetName(void*, void*, void*) { return {}; }

int64_t SyncExcptionTreeViewFunctions::GetId(void*, void*, void*) { return 0; }

int32_t SyncExcptionTreeViewFunctions::GetDragType(void*, void*, void*) { return -1; }

void SyncExcptionTreeViewFunctions::DrawCell(void*, void*, void* element, int32_t column,
                                             cinema::DrawCellInfo& info) {
  if (!element || !info.frame) return;
  const SyncProblem& row = *static_cast<const SyncProblem*>(element);
  cinema::DrawSurface& frame = *info.frame;
  // The host's rectangle includes both corners.
  const int32_t x = info.xmin, y = info.ymin, w = info.xmax - info.xmin + 1, h = info.ymax - info.ymin + 1;
  switch (column) {
    case columnState:
      frame.DrawSetPen(stateColor(row.state));
      frame.DrawEllipseFill(w / 2, y + 10, 5, 5);
      break;
    case columnType:
      // The element type comes unchecked from addProblem's caller, so its range is tested before
      // it is used as an index; a type without a loaded icon leaves the cell blank.
      if (row.elementType >= 0 && row.elementType < int32_t(icons_.size()) && icons_[row.elementType].loaded()) {
        drawIcon(frame, icons_[row.elementType].bitmap(), x + w / 4, y + 2);
      }
      break;
    case columnElement:
      drawElement(row, info);
      break;
    case columnParameter:
      setTextColors(row, frame);
      // Centres the text by hand from the font height, plus 2 pixels: in a 20 pixel row a 12 pixel
      // font starts at y + 2 + 4 = y + 6. The problem column passes the row's middle and
      // textCenterV instead.
      frame.DrawText(row.parameter, x + 2, y + 2 + (h - frame.DrawGetFontHeight()) / 2, cinema::textLeft);
      break;
    case columnProblem:
      setTextColors(row, frame);
      frame.DrawText(row.problem, x + 2, y + h / 2, cinema::textCenterV);
      break;
    default:
      break;
  }
}

void SyncExcptionTreeViewFunctions::drawElement(const SyncProblem& row, const cinema::DrawCellInfo& info) {
  cinema::DrawSurface& frame = *info.frame;
  const int32_t x = info.xmin, y = info.ymin, h = info.ymax - info.ymin + 1;
  // Only a link that finds a material gives a preview: the element of a material row may be an
  // object, which has none.
  if (row.elementType == elementMaterial) {
    const cinema::HostMaterial* material = row.element.material();
    const cinema::HostBitmap* preview = material ? material->previewBitmap() : nullptr;
    if (preview && !preview->isEmpty()) drawIcon(frame, *preview, x, y + 2);
  }
  setTextColors(row, frame);
  // Looked up afresh on each paint, so a renamed element shows its new name the next time the cell
  // is drawn.
  const cinema::HostNode* node = row.element.node();
  // The offset is the 16 pixel preview plus a gap of 2, kept even without a preview so that names
  // line up.
  frame.DrawText(node ? node->name() : cinema::String("Null"), x + 18, y + h / 2, cinema::textCenterV);
}

void SyncExcptionTreeViewFunctions::setTextColors(const SyncProblem& row, cinema::DrawSurface& frame) const {
  // Compares addresses, so `row` must be the list's own element; a copy would not match the
  // selection.
  frame.DrawSetTextCol(&row == selected_ ? colorSelectedText : colorText, colorTransparent);
}

void SyncExcptionTreeViewFunctions::loadIcons() {
  for (size_t type = 0; type < icons_.size(); ++type) icons_[type] = cinema::ResourceImage::load(iconFiles[type]);
}

// Assigning an empty array releases the images now; the functions object is a static and would
// otherwise hold them until the program ends.
void SyncExcptionTreeViewFunctions::freeIcons() { icons_ = {}; }

SyncExcptionTreeViewFunctions& syncProblemTreeFunctions() {
  static SyncExcptionTreeViewFunctions functions;
  return functions;
}

// The module's dialog

SyncExcptionDialog* syncProblemDialog() { return dialogSlot().get(); }

bool createSyncProblemDialog() {
  // The new dialog is built before reset destroys the previous one, whose destructor also clears
  // the shared selection. A failed allocation passes null, so the previous dialog is gone in that
  // case too.
  dialogSlot().reset(new (std::nothrow) SyncExcptionDialog());
  return dialogSlot() != nullptr;
}

// Pointers obtained earlier from syncProblemDialog dangle after this; with no dialog it does
// nothing.
void freeSyncProblemDialog() { dialogSlot().reset(); }

bool addSyncProblem(int32_t state, int32_t elementType, ElementLink element, cinema::String parameter,
                    cinema::String problem) {
  SyncExcptionDialog* dialog = syncProblemDialog();
  // The strings are moved only when a dialog exists, as && stops at a null pointer.
  return dialog && dialog->addProblem(state, elementType, element, std::move(parameter), std::move(problem));
}

void clearSyncProblems() {
  if (SyncExcptionDialog* dialog = syncProblemDialog()) dialog->clearProblems();
}

void loadSyncProblemIcons() { syncProblemTreeFunctions().loadIcons(); }

void freeSyncProblemIcons() { syncProblemTreeFunctions().freeIcons(); }

}  // namespace Zv
