// The host's tree view: a custom gadget listing the plug-in's elements in rows and columns. The
// plug-in hands it a root, a table of functions (how to walk, name, select and draw the elements)
// and user data; Refresh walks first, next (and down when opened) and draws every cell.
//
// Headless: each cell is drawn into a surface of its own, kept per (row, column) until the next
// Refresh, so tests read back what a cell drew. Columns are named by their ids, the keys of the
// layout container, and laid out in ascending id order from x = 0; every call that takes a column
// (header texts, the functions, cell) takes its id. Rows are laid out from y = 0 down (no header
// row, no indentation), each as high as the largest line height its columns ask for; a column is
// as wide as the largest width it asks for over all rows. Tests select rows through select(),
// which redraws as the host does after a click.
//
// Thread rules: the host's main thread.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "draw_surface.h"
#include "ge_user_area.h"
#include "host_string.h"

namespace cinema {

// Selection modes of TreeViewFunctions::Select.
inline constexpr int32_t selectNew = 0;
inline constexpr int32_t selectAdd = 1;
inline constexpr int32_t selectRemove = 2;

// A cell being drawn: its rectangle and where to draw.
struct DrawCellInfo {
  int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  DrawSurface* frame = nullptr;
};

class TreeViewFunctions {
 public:
  virtual ~TreeViewFunctions() = default;
  virtual void* GetFirst(void* root, void* userData) = 0;
  virtual void* GetNext(void* root, void* userData, void* element) = 0;
  virtual void* GetDown(void* root, void* userData, void* element) {
    (void)root, (void)userData, (void)element;
    return nullptr;
  }
  virtual int32_t GetColumnWidth(void* root, void* userData, void* element, int32_t column) = 0;
  virtual int32_t GetLineHeight(void* root, void* userData, void* element, int32_t column) = 0;
  virtual bool IsSelected(void* root, void* userData, void* element) = 0;
  virtual void Select(void* root, void* userData, void* element, int32_t mode) = 0;
  virtual bool IsOpened(void* root, void* userData, void* element) = 0;
  virtual String GetName(void* root, void* userData, void* element) = 0;
  virtual int64_t GetId(void* root, void* userData, void* element) = 0;
  virtual int32_t GetDragType(void* root, void* userData, void* element) = 0;
  virtual void DrawCell(void* root, void* userData, void* element, int32_t column, DrawCellInfo& info) = 0;
};

class TreeViewCustomGui {
 public:
  // `columns` columns of the kinds in `kinds` (column id → kind, e.g. fourCc("user")). False (and
  // nothing kept) for fewer than one column, or when `kinds` does not hold `columns` entries.
  bool SetLayout(int32_t columns, const BaseContainer& kinds);
  // False for a column id the layout lacks.
  bool SetHeaderText(int32_t column, const String& text);
  void SetRoot(void* root, TreeViewFunctions* functions, void* userData);
  // Walks the rows and draws every cell.
  void Refresh();

  // For tests.
  int32_t columns() const { return columns_; }
  String headerText(int32_t column) const;
  // The elements of the last Refresh, in row order.
  const std::vector<void*>& rows() const { return rows_; }
  // What the cell (row, column id) drew in the last Refresh; null outside.
  const DrawSurface* cell(int32_t row, int32_t column) const;
  // The user clicks row `row` with `mode` (Select, then Refresh); false outside the rows.
  bool select(int32_t row, int32_t mode);
  // IsSelected of row `row`; false outside the rows.
  bool isSelected(int32_t row) const;

 private:
  void collectRows(void* first);

  int32_t columns_ = 0;
  BaseContainer kinds_;
  std::map<int32_t, String> headers_;
  void* root_ = nullptr;
  TreeViewFunctions* functions_ = nullptr;
  void* userData_ = nullptr;
  std::vector<void*> rows_;
  std::map<std::pair<int32_t, int32_t>, DrawSurface> cells_;
};

}  // namespace cinema
