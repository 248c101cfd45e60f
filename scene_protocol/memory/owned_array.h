// `mu::OwnedArray`: the temporary arrays of the mesh algorithms. The same 64-byte aligned storage
// and growth rules as `mu::AlignedArray`, without views: it always owns its elements. Copies are
// deep copies. Elements are trivially copyable and not initialised when the array grows.
#pragma once

#include "memory/aligned_alloc.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace mu {

template <class T>
class OwnedArray {
  static_assert(std::is_trivially_copyable_v<T>, "elements are copied as bytes");

 public:
  using value_type = T;

  OwnedArray() = default;
  OwnedArray(const OwnedArray& other) { copyFrom(other); }
  OwnedArray& operator=(const OwnedArray& other) {
    if (this != &other) {
      resizeDiscard(other.size_);
      if (size_ != 0) std::memcpy(data_, other.data_, bytes(size_));
    }
    return *this;
  }
  OwnedArray(OwnedArray&& other) noexcept { takeFrom(other); }
  OwnedArray& operator=(OwnedArray&& other) noexcept {
    if (this != &other) {
      alignedFree(data_);
      takeFrom(other);
    }
    return *this;
  }
  ~OwnedArray() { alignedFree(data_); }

  std::uint64_t size() const { return size_; }
  std::uint64_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) {
    assert(i < size_);
    return data_[i];
  }
  const T& operator[](std::size_t i) const {
    assert(i < size_);
    return data_[i];
  }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  // Storage for at least `n` elements: the larger of `n` and twice the size, contents kept.
  void reserve(std::uint64_t n) {
    if (capacity_ < n) reallocate(std::max(n, 2 * size_));
  }
  void resize(std::uint64_t n) {
    reserve(n);
    size_ = n;
  }
  // As `resize`, but contents are not kept when the storage grows (old storage freed first).
  void resizeDiscard(std::uint64_t n) {
    if (capacity_ < n) {
      const std::uint64_t wanted = std::max(n, 2 * size_);
      alignedFree(data_);
      data_ = nullptr;
      size_ = 0;
      capacity_ = 0;
      data_ = allocate(wanted);
      capacity_ = wanted;
    }
    size_ = n;
  }
  void push_back(const T& v) {
    const T value = v;  // `v` may live in the storage that grows
    if (capacity_ < size_ + 1) reallocate(std::max(size_ + 1, 2 * size_));
    data_[size_++] = value;
  }
  // `size` 0, storage kept.
  void clear() { size_ = 0; }

 private:
  static std::size_t bytes(std::uint64_t count) { return arrayBytes(count, sizeof(T)); }
  static T* allocate(std::uint64_t count) {
    return static_cast<T*>(alignedMalloc(bytes(count), kArrayAlignment));
  }
  void reallocate(std::uint64_t newCapacity) {
    T* storage = allocate(newCapacity);
    if (size_ != 0) std::memcpy(storage, data_, bytes(size_));
    alignedFree(data_);
    data_ = storage;
    capacity_ = newCapacity;
  }
  void copyFrom(const OwnedArray& other) {
    data_ = allocate(other.size_);
    size_ = other.size_;
    capacity_ = other.size_;
    if (size_ != 0) std::memcpy(data_, other.data_, bytes(size_));
  }
  void takeFrom(OwnedArray& other) {
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }

  T* data_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t capacity_ = 0;
};

}  // namespace mu
