// A named mutex as an empty shared-memory object with flock locks on it: every holder keeps a
// shared lock, so a probe that cannot take an exclusive lock knows some holder is alive. The
// kernel drops a process's locks when it ends, however it ends, so a crash never leaves the name
// held.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "named_mutex.h"
#include "shared_memory.h"

namespace zv::os {
namespace {

std::string objectNameOf(std::string_view name) { return sharedMemoryObjectName(std::string(name) + ".mutex"); }

// True when `objectName` still leads to the object open as `fd`.
bool stillNames(const std::string& objectName, int fd) {
  struct stat held {};
  struct stat named {};
  const int current = ::shm_open(objectName.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (current < 0) return false;
  const bool same = ::fstat(fd, &held) == 0 && ::fstat(current, &named) == 0 && held.st_dev == named.st_dev &&
                    held.st_ino == named.st_ino;
  ::close(current);
  return same;
}

// The last holder removes the name when it lets go. A process that opened the object just before
// would then hold a lock on an object nobody can find any more; so after locking, check that the
// name still leads to the locked object, and start over when it does not.
int openLocked(const std::string& objectName) {
  constexpr int attempts = 8;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const int fd = ::shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_SH) == 0 && stillNames(objectName, fd)) return fd;
    ::close(fd);
  }
  return -1;
}

}  // namespace

std::optional<NamedMutex> NamedMutex::create(std::string_view name) {
  std::string objectName = objectNameOf(name);
  const int fd = openLocked(objectName);
  if (fd < 0) return std::nullopt;
  return NamedMutex(fd, std::move(objectName));
}

bool NamedMutex::isHeld(std::string_view name) {
  const int fd = ::shm_open(objectNameOf(name).c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // drops the exclusive lock when it was taken
  return held;
}

NamedMutex::NamedMutex(int fd, std::string objectName) : fd_(fd), objectName_(std::move(objectName)) {}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), objectName_(std::move(other.objectName_)) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    objectName_ = std::move(other.objectName_);
  }
  return *this;
}

NamedMutex::~NamedMutex() { release(); }

void NamedMutex::release() {
  if (fd_ < 0) return;
  // Only the last holder gets the exclusive lock; it removes the name so no empty object stays
  // behind. Others just let go.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::shm_unlink(objectName_.c_str());
  ::close(fd_);
  fd_ = -1;
}

}  // namespace zv::os
