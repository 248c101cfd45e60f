// The most recent records of something that happens without end in a long session (console lines,
// message boxes, dialog opens): only the last `capacity` are kept, so memory stays bounded; older
// ones are dropped and counted. Not synchronised: the owner guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace zv::os {

template <typename T>
class RecentRecords {
 public:
  static constexpr size_t defaultCapacity = 1000;

  explicit RecentRecords(size_t capacity = defaultCapacity) : capacity_(capacity) {}

  void add(T record) {
    kept_.push_back(std::move(record));
    ++total_;
    if (kept_.size() > capacity_) kept_.pop_front();
  }

  const std::deque<T>& kept() const { return kept_; }  // oldest first
  std::vector<T> copy() const { return {kept_.begin(), kept_.end()}; }
  uint64_t total() const { return total_; }  // every record added since the last clear
  uint64_t dropped() const { return total_ - kept_.size(); }

  void clear() {
    kept_.clear();
    total_ = 0;
  }

 private:
  size_t capacity_;
  std::deque<T> kept_;
  uint64_t total_ = 0;
};

}  // namespace zv::os
