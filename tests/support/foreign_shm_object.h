// Turns a shared-memory object into one that another user owns, as if that user had created it
// under the agreed name first. Only root may give a file away, so tests skip without it.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string_view>

#include "os/shared_memory.h"

namespace zv::test {

// "nobody" on Debian.
inline constexpr uid_t anotherUser = 65534;

inline bool canGiveObjectsAway() { return ::geteuid() == 0; }

// Gives the object of the mapping `name` to `anotherUser`; false when it cannot.
inline bool giveToAnotherUser(std::string_view name) {
  const int fd = ::shm_open(zv::os::sharedMemoryObjectName(name).c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool given = ::fchown(fd, anotherUser, anotherUser) == 0;
  ::close(fd);
  return given;
}

}  // namespace zv::test
