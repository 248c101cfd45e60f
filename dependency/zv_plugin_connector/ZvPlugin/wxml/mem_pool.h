// Fixed-size item pools for the nodes and attributes of one document.
//
// A document creates many small objects of a handful of sizes and frees them all at once, so each
// kind gets a pool that carves items out of blocks of about 1 KiB. Free items form a singly linked
// list threaded through the items themselves:
//
//   block: [item 0][item 1][item 2]...      free list: item 0 -> item 1 -> item 2 -> ... -> null
//
// `allocate` pops the head of that list (adding a fresh zero-filled block when it is empty) and
// `release` pushes the item back. Destructors are the caller's business: a node is destroyed in
// place and then released. Destroying the pool frees every block at once.
#pragma once

#include "wxml/grow_array.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <new>

namespace wxml {

// The pool as the nodes see it: they only need to give their item back.
class MemPool {
 public:
  virtual ~MemPool() = default;

  virtual std::size_t itemSize() const = 0;
  // Uninitialised storage for one item of itemSize() bytes, aligned for any object.
  virtual void* allocate() = 0;
  // Returns an item obtained from allocate(); its object must already be destroyed.
  virtual void release(void* item) = 0;
  // Called once per allocated item when the tree takes it over (or a closing tag is dropped).
  virtual void markTracked() = 0;
};

// A pool of items of ItemSize bytes. One thread at a time.
template <std::size_t ItemSize>
class MemPoolT final : public MemPool {
  struct FreeItem {
    FreeItem* next;
  };
  static_assert(ItemSize >= sizeof(FreeItem), "a free item holds the free-list link");
  static_assert(ItemSize % alignof(FreeItem) == 0, "items stay aligned one after the other");

 public:
  static constexpr std::size_t kItemsPerBlock = std::max<std::size_t>(1, 1024 / ItemSize);

  MemPoolT() = default;
  MemPoolT(const MemPoolT&) = delete;
  MemPoolT& operator=(const MemPoolT&) = delete;
  ~MemPoolT() override {
    for (std::size_t i = 0; i < blocks_.size(); ++i) delete blocks_[i];
  }

  std::size_t itemSize() const override { return ItemSize; }

  void* allocate() override {
    if (freeList_ == nullptr) addBlock();
    FreeItem* item = freeList_;
    freeList_ = item->next;
    ++liveItems_;
    ++untrackedItems_;
    return item;
  }

  void release(void* item) override {
    assert(item != nullptr && liveItems_ > 0);
    freeList_ = new (item) FreeItem{freeList_};
    --liveItems_;
  }

  void markTracked() override {
    assert(untrackedItems_ > 0);
    --untrackedItems_;
  }

  // Items handed out and not yet released.
  std::size_t liveItems() const { return liveItems_; }
  // Items handed out that the tree never took over (dropped on a parse error, for instance).
  std::size_t untrackedItems() const { return untrackedItems_; }
  std::size_t blockCount() const { return blocks_.size(); }

 private:
  struct Block {
    alignas(std::max_align_t) unsigned char bytes[kItemsPerBlock * ItemSize];
  };

  // Threads the new block's items onto the free list in address order.
  void addBlock() {
    Block* block = new Block{};
    blocks_.push(block);
    for (std::size_t i = kItemsPerBlock; i-- > 0;) {
      freeList_ = new (block->bytes + i * ItemSize) FreeItem{freeList_};
    }
  }

  GrowArray<Block*, 10> blocks_;
  FreeItem* freeList_ = nullptr;
  std::size_t liveItems_ = 0;
  std::size_t untrackedItems_ = 0;
};

}  // namespace wxml
