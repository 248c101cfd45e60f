// A set of polygon indices, read as ranges of consecutive indices.
//
// Plain data; any thread may use its own copies.
#pragma once

#include <cstdint>
#include <vector>

namespace cinema {

struct SelectionRange {
  int32_t first = 0;
  int32_t last = 0;  // inclusive
  bool operator==(const SelectionRange&) const = default;
};

class PolygonSelection {
 public:
  void select(int32_t index);
  // Selects first..last (inclusive); nothing when last < first.
  void selectRange(int32_t first, int32_t last);
  // Selects 0..count - 1 and nothing else.
  void selectAll(int32_t count);
  void clear() { ranges_.clear(); }
  bool isSelected(int32_t index) const;
  int32_t count() const;

  // This set plus every index of `other`.
  void merge(const PolygonSelection& other);
  // This set without the indices of `other`.
  void subtract(const PolygonSelection& other);

  // The maximal runs of consecutive indices, in ascending order.
  const std::vector<SelectionRange>& ranges() const { return ranges_; }

  bool operator==(const PolygonSelection&) const = default;

 private:
  // Disjoint, ascending, and never touching: adjacent runs are joined.
  std::vector<SelectionRange> ranges_;
};

}  // namespace cinema
