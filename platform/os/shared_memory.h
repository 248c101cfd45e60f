// Named shared memory: the named file mappings that the plug-in and the renderer share.
//
// The mapping named N is the system object named `sharedMemoryObjectName(N)`; on Linux that is
// the POSIX shared-memory object "/" + ZV_SHM_PREFIX + N, on Windows the paging-file-backed file
// mapping "Local\" + ZV_SHM_PREFIX + N in the user's session (the prefix is empty unless set;
// tests set a unique one), so programs written apart from this code meet on the same object.
//
// On Windows the system keeps a mapping exactly as long as some process holds a handle to it, the
// creator or an opener alike; the rest of this paragraph is how Linux comes close to that. Unlike
// a Windows mapping, a POSIX object outlives every handle to it. The process that creates
// a mapping therefore owns its name and removes the name when its object is destroyed; openers
// never remove it. A creator that ends without destroying it (a crash) leaves the object behind:
// so that such a leftover counts as gone, as a Windows mapping is once its creator ends, the
// creator holds a shared lock (flock) on the object for as long as it has it open, and `open`
// refuses an object that nobody holds locked. A peer written apart from this code follows the
// same rule.
//
// A SharedMemory object is used by one thread at a time. The memory itself is shared with other
// processes without any synchronisation: what is written there is a matter between the peers.
// A peer may even shrink the object under a live view, and touching a page past the object's new
// end raises SIGBUS; a writer that cannot trust its peer writes with `writeAt` instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zv::os {

// The system name of the mapping `name`: "/" + ZV_SHM_PREFIX + name on Linux, "Local\" +
// ZV_SHM_PREFIX + name on Windows, with every '/' and '\' after the namespace replaced by '_' and
// the part after the namespace cut to NAME_MAX bytes (Linux) or to 253 bytes (Windows, so that the
// whole name stays within MAX_PATH). The prefix is read from the environment at each call.
std::string sharedMemoryObjectName(std::string_view name);

class SharedMemory {
 public:
  // Creates the mapping `name` with `size` bytes (zero-filled, readable and writable by this user
  // only) and maps it whole. When an object of that name already existed (a crashed peer's
  // leftover, or a mapping still in use), it is removed and a fresh one created in its place;
  // `alreadyExisted()` then reports it. On Windows a mapping that is still in use cannot be
  // replaced: `create` then joins it, clears its first `size` bytes and reports it the same way,
  // and is empty when that mapping is smaller than `size`. The memory is reserved at once, so a full shared-memory
  // file system fails here rather than later on a write. Empty when the mapping cannot be
  // created, sized or mapped, or when `size` is zero.
  static std::optional<SharedMemory> create(std::string_view name, size_t size);

  // Maps the whole of the existing mapping `name`, readable and writable; never creates one.
  // Empty when it does not exist, its creator is gone (nobody holds it locked), belongs to another
  // user (anyone could have planted it under the agreed name), cannot be mapped, is empty, or is
  // smaller than `minimumSize` (its real size is
  // checked before anything is mapped, so a short object is refused rather than faulting on a read
  // past its end). On Windows the size is that of the mapped view, whole pages, and the session
  // namespace's own security stands in for the owner check.
  static std::optional<SharedMemory> open(std::string_view name, size_t minimumSize);

#ifndef _WIN32
  // Removes the name of the mapping `name`; processes that have it mapped keep their memory.
  // False when there was no such mapping. (A Windows mapping's name goes with its last handle.)
  static bool unlink(std::string_view name);
#endif

  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  // Unmaps the memory. A created mapping also loses its name, unless the name has meanwhile been
  // taken over by a newer object (another creator replaced it), which is left alone.
  ~SharedMemory();

  // Copies `bytes` into the object at `offset` through its descriptor, never through the view, so
  // a peer that shrank the object costs a failed write instead of a signal. False when the
  // object's current size cannot hold them or the write falls short (a full file system). A
  // Windows mapping never changes its size, so there the bytes go through the view.
  bool writeAt(size_t offset, std::span<const uint8_t> bytes) const;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }  // the bytes mapped: the object's size when created or opened
  // True when `create` found an object of the same name and replaced it; false after `open`.
  bool alreadyExisted() const { return alreadyExisted_; }

 private:
  SharedMemory() = default;
  void release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool alreadyExisted_ = false;
#ifdef _WIN32
  void* mapping_ = nullptr;  // the mapping's handle
#else
  int fd_ = -1;
  // Set for a created mapping: the name it removes on destruction, unless that name has come to
  // mean another object than the one open at `fd_`.
  std::string ownedName_;
#endif
};

}  // namespace zv::os
