// A growable array of trivially copyable items with a small inline store.
//
// The printer's output and scratch buffers and a pool's block list start small and usually stay
// small, so the first N items live inside the object; the first growth beyond them moves to the
// heap. Growing to n items allocates room for 2n so that appending one item at a time costs
// amortised constant time.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace wxml {

template <class T, std::size_t N>
class GrowArray {
  static_assert(std::is_trivially_copyable_v<T>, "items are moved with memcpy");
  static_assert(N > 0, "the inline store holds at least one item");

 public:
  GrowArray() = default;
  GrowArray(const GrowArray&) = delete;
  GrowArray& operator=(const GrowArray&) = delete;
  ~GrowArray() {
    if (items_ != inlineItems_) delete[] items_;
  }

  // Makes room for at least n items; the first size() items are kept.
  void ensureCapacity(std::size_t n) {
    if (capacity_ >= n) return;
    T* store = new T[2 * n];
    std::memcpy(store, items_, size_ * sizeof(T));
    if (items_ != inlineItems_) delete[] items_;
    items_ = store;
    capacity_ = 2 * n;
  }

  void push(const T& item) { *pushArr(1) = item; }

  // Appends count uninitialised items and returns the first of them.
  T* pushArr(std::size_t count) {
    ensureCapacity(size_ + count);
    T* first = items_ + size_;
    size_ += count;
    return first;
  }

  T& operator[](std::size_t i) {
    assert(i < size_);
    return items_[i];
  }
  const T& operator[](std::size_t i) const {
    assert(i < size_);
    return items_[i];
  }

  T* data() { return items_; }
  const T* data() const { return items_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool usesInlineStore() const { return items_ == inlineItems_; }

 private:
  T inlineItems_[N];
  T* items_ = inlineItems_;
  std::size_t capacity_ = N;
  std::size_t size_ = 0;
};

}  // namespace wxml
