// `mu::AlignedArray`: the growable array of the scene model, in 64-byte aligned storage, that can
// also be a view of elements it does not own (copy-on-write).
//
// States: empty (no storage, data null), owned (storage from `alignedMalloc`), or view (`borrowed`
// non-null and equal to `data`). `borrow` and `share` make a view without copying; every writable
// access (writable `data`, `at`, `operator[]`, `begin`, `end`) first turns a view into owned
// storage by copying the viewed elements. Read-only access through a const array never copies.
//
//   AlignedArray<int> source;  source.push_back(7);    // owned, capacity 1
//   AlignedArray<int> copy = source;                   // view of source's element, nothing copied
//   copy.at(0) = 8;                                    // copy now owns {8}; source still holds {7}
//
// Views count no references: a view is valid only while the memory it points to stays alive and
// unchanged (a stream buffer, another array). Changing an owned source in place after a `share` is
// visible through the copy; callers that keep a copy longer than its source call `makeOwned`.
//
// Elements are trivially copyable and moved as bytes; new elements are not initialised. Indices
// are the caller's responsibility (asserted in debug builds only). One thread at a time: a
// writable access may replace `data`.
#pragma once

#include "memory/aligned_alloc.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace mu {

template <class T>
class AlignedArray {
  static_assert(std::is_trivially_copyable_v<T>, "elements are copied as bytes");

 public:
  using value_type = T;

  AlignedArray() = default;
  // Copies are views of the source's elements (`share`): no element is allocated or copied.
  AlignedArray(const AlignedArray& source) { share(source); }
  AlignedArray& operator=(const AlignedArray& source) {
    share(source);
    return *this;
  }
  AlignedArray(AlignedArray&& other) noexcept { takeFrom(other); }
  AlignedArray& operator=(AlignedArray&& other) noexcept {
    if (this != &other) {
      clearStorage();
      takeFrom(other);
    }
    return *this;
  }
  // Frees owned storage; a view frees nothing.
  ~AlignedArray() { clearStorage(); }

  // --- Read-only access: never copies -------------------------------------------------------
  std::uint64_t size() const { return size_; }
  // Owned: the element count the storage holds. View: the element count when the view was made.
  std::uint64_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  bool isView() const { return borrowed_ != nullptr; }
  const T* data() const { return data_; }
  const T* cdata() const { return data_; }
  const T& operator[](std::size_t i) const {
    assert(i < size_);
    return data_[i];
  }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T* cbegin() const { return data_; }
  const T* cend() const { return data_ + size_; }

  // --- Writable access: owns its elements first ---------------------------------------------
  T* data() { return makeOwned().data_; }
  T& at(std::size_t i) {
    assert(i < size_);
    return makeOwned().data_[i];
  }
  T& operator[](std::size_t i) { return at(i); }
  T* begin() { return makeOwned().data_; }
  T* end() { return makeOwned().data_ + size_; }

  // A view becomes owned storage of exactly `size` elements holding a copy of the viewed ones;
  // an owned or empty array is left as it is.
  AlignedArray& makeOwned() {
    if (borrowed_ == nullptr) return *this;
    T* storage = allocate(size_);
    if (size_ != 0) std::memcpy(storage, borrowed_, bytes(size_));
    data_ = storage;
    capacity_ = size_;
    borrowed_ = nullptr;
    return *this;
  }

  // Owned storage for at least `n` elements, keeping the current ones. Grows to the larger of `n`
  // and twice the current size (not twice the capacity). `size` is unchanged.
  void reserveOwned(std::uint64_t n) {
    makeOwned();
    if (capacity_ >= n) return;
    reallocate(std::max(n, 2 * size_));
  }

  // `reserveOwned(n)`, then `size` becomes n. New elements are uninitialised; shrinking keeps the
  // storage and the capacity.
  void resize(std::uint64_t n) {
    reserveOwned(n);
    size_ = n;
  }

  // For callers that overwrite every element afterwards: a view is forgotten (nothing copied or
  // freed), storage too small is freed and replaced without copying, so no element value is kept.
  void resizeDiscard(std::uint64_t n) {
    if (borrowed_ != nullptr) forget();
    if (capacity_ < n) {
      const std::uint64_t wanted = std::max(n, 2 * size_);
      clearStorage();
      data_ = allocate(wanted);
      capacity_ = wanted;
    }
    size_ = n;
  }

  // Appends `v` (which may be an element of this array). From empty the capacities are 1, 2, 4...
  void push_back(const T& v) {
    const T value = v;
    makeOwned();
    if (capacity_ < size_ + 1) reallocate(std::max(size_ + 1, 2 * size_));
    data_[size_++] = value;
  }

  // `resizeDiscard(count)`, then the count elements at `p` are copied in.
  void assign(const T* p, std::uint64_t count) {
    resizeDiscard(count);
    if (count != 0) std::memmove(data_, p, bytes(count));
  }

  // Owned: frees the storage (size and capacity 0). A view is left unchanged.
  void clear() {
    if (borrowed_ == nullptr) clearStorage();
  }

  // `size` becomes 0 without copying or freeing anything: owned storage stays for reuse, a view
  // keeps its pointers.
  void resetSize() { size_ = 0; }

  // Owned: storage of exactly `size` elements (none when size is 0). A view is left unchanged.
  void shrinkToFit() {
    if (borrowed_ != nullptr) return;
    if (size_ == 0) {
      clearStorage();
    } else if (size_ != capacity_) {
      reallocate(size_);
    }
  }

  // Becomes a view of `source`'s elements; owned storage is released first.
  void share(const AlignedArray& source) {
    if (&source == this) return;
    if (borrowed_ == nullptr && data_ != nullptr && source.data_ == data_) {
      size_ = source.size_;  // source views our own storage: keep owning it
      return;
    }
    clearStorage();
    borrowAll(source.data_, source.size_);
  }

  // Becomes a view of the `count` elements at `p`; owned storage is released first. The elements
  // must stay alive and unchanged while the view exists.
  void borrow(const T* p, std::uint64_t count) {
    assert(p != nullptr || count == 0);
    clearStorage();
    borrowAll(p, count);
  }

  // Exchanges the contents with `other`, which is made to own its elements first, so this array
  // ends up owning storage. (Views are exchanged whole, so neither side ever frees memory it only
  // views.)
  void swap(AlignedArray& other) {
    if (&other == this) return;
    other.makeOwned();
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(borrowed_, other.borrowed_);
  }

 private:
  static std::size_t bytes(std::uint64_t count) { return arrayBytes(count, sizeof(T)); }
  static T* allocate(std::uint64_t count) {
    return static_cast<T*>(alignedMalloc(bytes(count), kArrayAlignment));
  }

  // Owned storage of `newCapacity` elements holding the current ones.
  void reallocate(std::uint64_t newCapacity) {
    T* storage = allocate(newCapacity);
    if (size_ != 0) std::memcpy(storage, data_, bytes(size_));
    alignedFree(data_);
    data_ = storage;
    capacity_ = newCapacity;
  }

  // Frees owned storage (never a view's memory) and empties the array.
  void clearStorage() {
    if (borrowed_ == nullptr) alignedFree(data_);
    forget();
  }
  void forget() {
    data_ = nullptr;
    borrowed_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }
  void borrowAll(const T* p, std::uint64_t count) {
    data_ = const_cast<T*>(p);  // never written through while a view: writes own first
    borrowed_ = p;
    size_ = p == nullptr ? 0 : count;
    capacity_ = size_;
  }
  void takeFrom(AlignedArray& other) {
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    borrowed_ = other.borrowed_;
    other.forget();
  }

  T* data_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t capacity_ = 0;
  const T* borrowed_ = nullptr;
};

}  // namespace mu
