#include "polygon_selection.h"

#include <algorithm>

namespace cinema {

namespace {

// Appends `range` to the sorted list `out`, joining it with the last range when they overlap or
// touch. `range` must not start before the last range does.
void appendJoined(std::vector<SelectionRange>& out, SelectionRange range) {
  if (!out.empty() && static_cast<int64_t>(range.first) <= static_cast<int64_t>(out.back().last) + 1) {
    out.back().last = std::max(out.back().last, range.last);
  } else {
    out.push_back(range);
  }
}

// The union of two normalised range lists, in linear time.
std::vector<SelectionRange> unite(const std::vector<SelectionRange>& a, const std::vector<SelectionRange>& b) {
  std::vector<SelectionRange> out;
  out.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].first <= b[j].first)) {
      appendJoined(out, a[i++]);
    } else {
      appendJoined(out, b[j++]);
    }
  }
  return out;
}

}  // namespace

void PolygonSelection::select(int32_t index) { selectRange(index, index); }

void PolygonSelection::selectRange(int32_t first, int32_t last) {
  if (last < first) return;
  // Selecting in ascending order (the common way to build a selection) appends or extends the
  // last range, which keeps the list normalised: the earlier ranges all lie before it.
  if (ranges_.empty() || first > ranges_.back().first) {
    appendJoined(ranges_, {first, last});
    return;
  }
  ranges_ = unite(ranges_, {{first, last}});
}

void PolygonSelection::selectAll(int32_t count) {
  ranges_.clear();
  if (count > 0) ranges_.push_back({0, count - 1});
}

bool PolygonSelection::isSelected(int32_t index) const {
  // The first range that ends at or after `index`.
  const auto found = std::lower_bound(ranges_.begin(), ranges_.end(), index,
                                      [](const SelectionRange& range, int32_t i) { return range.last < i; });
  return found != ranges_.end() && found->first <= index;
}

int32_t PolygonSelection::count() const {
  int64_t total = 0;
  for (const SelectionRange& range : ranges_) total += static_cast<int64_t>(range.last) - range.first + 1;
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

void PolygonSelection::merge(const PolygonSelection& other) {
  if (other.ranges_.empty()) return;
  ranges_ = unite(ranges_, other.ranges_);
}

void PolygonSelection::subtract(const PolygonSelection& other) {
  if (ranges_.empty() || other.ranges_.empty()) return;
  std::vector<SelectionRange> out;
  out.reserve(ranges_.size() + other.ranges_.size());
  size_t j = 0;
  const std::vector<SelectionRange>& cut = other.ranges_;
  for (const SelectionRange& range : ranges_) {
    int64_t first = range.first;
    const int64_t last = range.last;
    // Skip the cuts that end before this range.
    while (j < cut.size() && cut[j].last < first) ++j;
    size_t k = j;
    while (k < cut.size() && cut[k].first <= last && first <= last) {
      if (cut[k].first > first) out.push_back({static_cast<int32_t>(first), cut[k].first - 1});
      first = static_cast<int64_t>(cut[k].last) + 1;
      if (cut[k].last > last) break;  // this cut may reach into the next range too
      ++k;
    }
    j = k;
    if (first <= last) out.push_back({static_cast<int32_t>(first), static_cast<int32_t>(last)});
  }
  ranges_ = std::move(out);
}

}  // namespace cinema
