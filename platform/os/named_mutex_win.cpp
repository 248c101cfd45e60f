// A named mutex that is held by keeping a handle to it: the system keeps the object, and so its
// name, while any handle is open, and closes a process's handles when it ends.
#include <windows.h>

#include <utility>

#include "named_mutex.h"
#include "shared_memory.h"
#include "wide_text_win.h"

namespace zv::os {
namespace {

// Mutexes and mappings share one namespace; the suffix keeps a mutex off a mapping's name.
std::wstring objectNameOf(std::string_view name) {
  return wideText(sharedMemoryObjectName(std::string(name) + ".mutex"));
}

}  // namespace

std::optional<NamedMutex> NamedMutex::create(std::string_view name) {
  HANDLE handle = CreateMutexW(nullptr, FALSE, objectNameOf(name).c_str());
  if (!handle) return std::nullopt;
  return NamedMutex(handle);
}

bool NamedMutex::isHeld(std::string_view name) {
  HANDLE handle = OpenMutexW(SYNCHRONIZE, FALSE, objectNameOf(name).c_str());
  if (!handle) return false;
  CloseHandle(handle);
  return true;
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

NamedMutex::~NamedMutex() { release(); }

void NamedMutex::release() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
}

}  // namespace zv::os
