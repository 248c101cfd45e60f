// The sync problem dialog: problems found while syncing, one row each, in a five-column tree
// view: a dot in the problem's state colour, an icon of the element's kind, the element's name
// (with a material's preview), the parameter concerned and the problem's text.
//
// Rows never hold an element itself: a row keeps a link (the document's serial and the element's
// GUID) that is looked up again each time the row is drawn, so a row whose element or document
// was freed shows "Null" instead of reading freed memory. A preview is asked for only when the
// link finds a material.
//
// Nothing opens the dialog yet; each opening appends one test row per top-level object of the
// active document.
//
// Thread rules: the host's main thread only; nothing here locks.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "base_document.h"
#include "ge_dialog.h"
#include "host_string.h"
#include "resource_image.h"
#include "tree_view.h"

namespace Zv {

// Gadget and column ids of the dialog.
inline constexpr int32_t syncProblemTreeId = 10000;
inline constexpr int32_t columnState = 1000;
inline constexpr int32_t columnType = 1001;
inline constexpr int32_t columnElement = 1002;
inline constexpr int32_t columnParameter = 1003;
inline constexpr int32_t columnProblem = 1004;

// Element types of a row, also the index of its icon.
inline constexpr int32_t elementMaterial = 0;
inline constexpr int32_t elementMesh = 1;
inline constexpr int32_t elementCamera = 2;
inline constexpr int32_t elementLight = 3;

// A document's object or material, found again by the document's serial and the element's GUID.
struct ElementLink {
  enum class Kind { none, object, material };
  Kind kind = Kind::none;
  uint64_t documentSerial = 0;
  uint64_t guid = 0;

  static ElementLink to(const cinema::BaseDocument& document, const cinema::HostObject& object);
  static ElementLink to(const cinema::BaseDocument& document, const cinema::HostMaterial& material);

  // The element while its document holds it; null once it (or the document) is gone, and for a
  // link of the other kind.
  cinema::HostObject* object() const;
  cinema::HostMaterial* material() const;
  // The element's name, whichever kind it is; null when it is gone.
  const cinema::HostNode* node() const;
};

// One row.
struct SyncProblem {
  int32_t state = 0;  // 0 green, 1 yellow, 2 red
  int32_t elementType = elementMaterial;
  ElementLink element;
  cinema::String parameter;
  cinema::String problem;
  size_t index = 0;  // in its list, for the walk to the next row
};

// A list only grows until it is cleared, so rows keep their addresses.
using SyncProblemList = std::deque<SyncProblem>;

class SyncExcptionDialog : public cinema::GeDialog {
 public:
  ~SyncExcptionDialog() override;

  bool CreateLayout() override;
  // Appends a red test row per top-level object of the active document, named by its index.
  bool InitValues() override;

  // Appends a row; false (nothing added) when it cannot be allocated.
  bool addProblem(int32_t state, int32_t elementType, ElementLink element, cinema::String parameter,
                  cinema::String problem);
  // Empties the list, and with it the tree view's selection.
  void clearProblems();
  const SyncProblemList& problems() const { return problems_; }

 private:
  void refreshTree();

  SyncProblemList problems_;
};

// How the tree view walks and draws a SyncProblemList (the root); the user data is the dialog.
// One instance serves every dialog (syncProblemTreeFunctions) and keeps the one selected row.
class SyncExcptionTreeViewFunctions : public cinema::TreeViewFunctions {
 public:
  void* GetFirst(void* root, void* userData) override;
  void* GetNext(void* root, void* userData, void* element) override;
  int32_t GetColumnWidth(void* root, void* userData, void* element, int32_t column) override;
  int32_t GetLineHeight(void* root, void* userData, void* element, int32_t column) override;
  bool IsSelected(void* root, void* userData, void* element) override;
  // Mode selectRemove clears the selection; any other mode selects `element` alone.
  void Select(void* root, void* userData, void* element, int32_t mode) override;
  bool IsOpened(void* root, void* userData, void* element) override;
  cinema::String GetName(void* root, void* userData, void* element) override;
  int64_t GetId(void* root, void* userData, void* element) override;
  int32_t GetDragType(void* root, void* userData, void* element) override;
  void DrawCell(void* root, void* userData, void* element, int32_t column, cinema::DrawCellInfo& info) override;

  // The icons of the element types, from the resource folder; a file that does not load leaves
  // its type without an icon.
  void loadIcons();
  void freeIcons();

  const SyncProblem* selected() const { return selected_; }
  void clearSelection() { selected_ = nullptr; }

 private:
  void drawElement(const SyncProblem& row, const cinema::DrawCellInfo& info);
  void setTextColors(const SyncProblem& row, cinema::DrawSurface& frame) const;

  std::array<cinema::ResourceImage, 4> icons_;  // by element type
  const SyncProblem* selected_ = nullptr;
};

SyncExcptionTreeViewFunctions& syncProblemTreeFunctions();

// The module's one dialog: made at the module's start, freed at its end. Null outside.
SyncExcptionDialog* syncProblemDialog();
// False when it cannot be allocated (there is then no dialog).
bool createSyncProblemDialog();
void freeSyncProblemDialog();

// Appends a row to the module's dialog; false when there is no dialog or no memory.
bool addSyncProblem(int32_t state, int32_t elementType, ElementLink element, cinema::String parameter,
                    cinema::String problem);
// Empties the module's dialog's list.
void clearSyncProblems();
void loadSyncProblemIcons();
void freeSyncProblemIcons();

}  // namespace Zv
