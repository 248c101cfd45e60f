// A named marker that says "a process holding this name is alive", like a Windows named mutex
// that its creator keeps for its whole life.
//
// Any number of processes (or objects of one process) may hold the same name at once. The name
// is held until the object is destroyed or the process ends, however it ends. On Linux it is the
// shared-memory object `sharedMemoryObjectName(name + ".mutex")` with a shared file lock on it, so
// it never meets a mapping of the same name and the lock goes with the process. On Windows it is a
// named mutex of that name that no one ever acquires: holding it is holding a handle to it, and the
// system closes the handles of a process that ends.
//
// A NamedMutex object is used by one thread at a time; `isHeld` may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::os {

class NamedMutex {
 public:
  // Holds `name`; empty when the system object cannot be created or locked.
  static std::optional<NamedMutex> create(std::string_view name);
  // True while some live object, in this process or another, holds `name`.
  static bool isHeld(std::string_view name);

  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  ~NamedMutex();  // stops holding the name

 private:
  void release();

#ifdef _WIN32
  explicit NamedMutex(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
#else
  NamedMutex(int fd, std::string objectName);
  int fd_ = -1;
  std::string objectName_;
#endif
};

}  // namespace zv::os
