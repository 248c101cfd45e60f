// A hash map that remembers insertion order, so walks over what a document walk collected run
// in document order and give the same result every time.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Zv {

template <typename Key, typename Value>
class OrderedMap {
 public:
  using Entry = std::pair<Key, Value>;

  // The value under `key`, created empty (value-initialised) at the end when missing.
  Value& operator[](const Key& key) {
    const auto [slot, inserted] = index_.try_emplace(key, entries_.size());
    if (inserted) entries_.emplace_back(key, Value{});
    return entries_[slot->second].second;
  }
  Value* find(const Key& key) {
    const auto slot = index_.find(key);
    return slot == index_.end() ? nullptr : &entries_[slot->second].second;
  }
  const Value* find(const Key& key) const {
    const auto slot = index_.find(key);
    return slot == index_.end() ? nullptr : &entries_[slot->second].second;
  }
  bool contains(const Key& key) const { return index_.count(key) != 0; }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<Key, size_t> index_;
};

}  // namespace Zv
