/*
 * Flattens the plug-in's tree into a list of rows through its callbacks, then measures and draws
 * them as a grid. Setting the layout or root only stores it; rows and cells change at the next
 * Refresh, which rebuilds both from scratch. Selection goes by the row numbers of that last
 * rebuild and hands the stored element pointer back to the plug-in, so those pointers must stay
 * usable until then.
 */
#include "tree_view.h"

#include <algorithm>

namespace cinema {

bool TreeViewCustomGui::SetLayout(int32_t columns, const BaseContainer& kinds) {
  if (columns < 1 || kinds.size() != static_cast<size_t>(columns)) return false;
  columns_ = columns;
  kinds_ = kinds;
  return true;
}

bool TreeViewCustomGui::SetHeaderText(int32_t column, const String& text) {
  if (kinds_.count(column) == 0) return false;
  headers_[column] = text;
  return true;
}

void TreeViewCustomGui::SetRoot(void* root, TreeViewFunctions* functions, void* userData) {
  root_ = root;
  functions_ = functions;
  userData_ = userData;
}

String TreeViewCustomGui::headerText(int32_t column) const {
  const auto found = headers_.find(column);
  return found == headers_.end() ? String() : found->second;
}

const DrawSurface* TreeViewCustomGui::cell(int32_t row, int32_t column) const {
  const auto found = cells_.find({row, column});
  return found == cells_.end() ? nullptr : &found->second;
}

// The rows in display order: each element, then its children when it is opened.
void TreeViewCustomGui::collectRows(void* first) {
  // Descending before asking for the next sibling puts children right below their parent: an
  // opened A with child B, followed by C, gives A, B, C.
  for (void* element = first; element; element = functions_->GetNext(root_, userData_, element)) {
    rows_.push_back(element);
    if (functions_->IsOpened(root_, userData_, element)) collectRows(functions_->GetDown(root_, userData_, element));
  }
}

void TreeViewCustomGui::Refresh() {
  rows_.clear();
  cells_.clear();
  // The old rows are already gone here, so a view without functions ends up empty.
  if (!functions_) return;
  collectRows(functions_->GetFirst(root_, userData_));

  // A column is as wide as its widest cell; a row as high as its highest.
  std::vector<int32_t> ids;
  for (const auto& [id, kind] : kinds_) ids.push_back(id);
  std::vector<int32_t> widths(ids.size(), 0);
  std::vector<int32_t> heights(rows_.size(), 0);
  for (size_t row = 0; row < rows_.size(); ++row) {
    for (size_t column = 0; column < ids.size(); ++column) {
      widths[column] = std::max(widths[column], functions_->GetColumnWidth(root_, userData_, rows_[row], ids[column]));
      heights[row] = std::max(heights[row], functions_->GetLineHeight(root_, userData_, rows_[row], ids[column]));
    }
  }

  int32_t top = 0;
  for (size_t row = 0; row < rows_.size(); ++row) {
    int32_t left = 0;
    for (size_t column = 0; column < ids.size(); ++column) {
      // Edges are inclusive: a column 40 wide at left 0 gets xmax 39, and the next starts at 40.
      // The surface pointer survives later insertions because std::map never moves its elements.
      DrawCellInfo info{left, top, left + widths[column] - 1, top + heights[row] - 1,
                        &cells_[{static_cast<int32_t>(row), ids[column]}]};
      functions_->DrawCell(root_, userData_, rows_[row], ids[column], info);
      left += widths[column];
    }
    top += heights[row];
  }
}

bool TreeViewCustomGui::select(int32_t row, int32_t mode) {
  if (!functions_ || row < 0 || row >= static_cast<int32_t>(rows_.size())) return false;
  functions_->Select(root_, userData_, rows_[row], mode);
  // Rebuilding replaces the surfaces, so pointers obtained from cell() before this call are no
  // longer valid.
  Refresh();
  return true;
}

bool TreeViewCustomGui::isSelected(int32_t row) const {
  if (!functions_ || row < 0 || row >= static_cast<int32_t>(rows_.size())) return false;
  return functions_->IsSelected(root_, userData_, rows_[row]);
}

}  // namespace cinema
