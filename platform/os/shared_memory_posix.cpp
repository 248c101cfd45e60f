// Named mappings over POSIX shared memory: shm_open, posix_fallocate, mmap, and pwrite for the
// writes that must survive a peer shrinking the object.
#include "shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

#include "known_folders.h"

namespace zv::os {
namespace {

// Closes a descriptor when the scope ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor over to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::optional<struct stat> statusOf(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return status;
}

// Only this user's objects count: another user could have created one under the agreed name
// first, with contents of its choosing.
bool ownedByThisUser(const struct stat& status) { return status.st_uid == ::geteuid(); }

// Creating exclusively guarantees a fresh object: no peer has it mapped with an older size, and
// the 0600 mode really applies (O_CREAT alone leaves an existing object's mode as it was).
int createExclusive(const std::string& objectName) {
  return ::shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// Creates the object; when one of that name exists, removes its name and creates once more.
int createReplacing(const std::string& objectName, bool& alreadyExisted) {
  int fd = createExclusive(objectName);
  alreadyExisted = fd < 0 && errno == EEXIST;
  if (alreadyExisted) {
    ::shm_unlink(objectName.c_str());
    fd = createExclusive(objectName);
  }
  return fd;
}

// Reserving the pages (rather than only setting the size with ftruncate) makes a full /dev/shm
// fail the create, before anything has been sent, rather than a later `writeAt` (or a write into
// the view, with SIGBUS). It is also a little faster than allocating page by page inside the
// first large `writeAt`.
bool reserve(int fd, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<off_t>::max())) return false;
  if (::posix_fallocate(fd, 0, static_cast<off_t>(size)) != 0) return false;
  const auto status = statusOf(fd);
  return status && status->st_size >= static_cast<off_t>(size);
}

uint8_t* mapShared(int fd, size_t size) {
  void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : static_cast<uint8_t*>(address);
}

// A created object's descriptor holds a shared lock for the life of its creator, and the system
// drops the lock when the creator ends, however it ends. An object nobody holds locked is the
// leftover of a creator that is gone, which on Windows would have gone with it.
bool holdForCreator(int fd) { return ::flock(fd, LOCK_SH | LOCK_NB) == 0; }

bool creatorGone(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  ::flock(fd, LOCK_UN);
  return true;
}

// True when `objectName` still names the object open at `ours`.
bool stillNames(const std::string& objectName, int ours) {
  FileDescriptor fd(::shm_open(objectName.c_str(), O_RDONLY | O_CLOEXEC, 0));
  const auto named = fd.valid() ? statusOf(fd.get()) : std::nullopt;
  const auto own = statusOf(ours);
  return named && own && named->st_dev == own->st_dev && named->st_ino == own->st_ino;
}

}  // namespace

std::string sharedMemoryObjectName(std::string_view name) {
  std::string body = environmentValue("ZV_SHM_PREFIX");
  body += name;
  for (char& c : body) {
    if (c == '/' || c == '\\') c = '_';
  }
  if (body.size() > NAME_MAX) body.resize(NAME_MAX);
  return "/" + body;
}

std::optional<SharedMemory> SharedMemory::create(std::string_view name, size_t size) {
  if (size == 0) return std::nullopt;
  const std::string objectName = sharedMemoryObjectName(name);
  bool alreadyExisted = false;
  FileDescriptor fd(createReplacing(objectName, alreadyExisted));
  if (!fd.valid()) return std::nullopt;
  uint8_t* data = reserve(fd.get(), size) && holdForCreator(fd.get()) ? mapShared(fd.get(), size) : nullptr;
  if (!data) {
    ::shm_unlink(objectName.c_str());
    return std::nullopt;
  }
  SharedMemory memory;
  memory.fd_ = fd.release();
  memory.data_ = data;
  memory.size_ = size;
  memory.alreadyExisted_ = alreadyExisted;
  memory.ownedName_ = objectName;
  return memory;
}

std::optional<SharedMemory> SharedMemory::open(std::string_view name, size_t minimumSize) {
  FileDescriptor fd(::shm_open(sharedMemoryObjectName(name).c_str(), O_RDWR | O_CLOEXEC, 0));
  if (!fd.valid()) return std::nullopt;
  // mmap accepts a length past the end of the object; touching those pages raises SIGBUS. So
  // the real size decides, before anything is mapped.
  const auto status = statusOf(fd.get());
  if (!status || !ownedByThisUser(*status) || status->st_size <= 0 ||
      static_cast<size_t>(status->st_size) < minimumSize || creatorGone(fd.get()))
    return std::nullopt;
  const auto size = static_cast<size_t>(status->st_size);
  uint8_t* data = mapShared(fd.get(), size);
  if (!data) return std::nullopt;
  SharedMemory memory;
  memory.fd_ = fd.release();
  memory.data_ = data;
  memory.size_ = size;
  return memory;
}

bool SharedMemory::writeAt(size_t offset, std::span<const uint8_t> bytes) const {
  // pwrite past the end would grow the object rather than fault, so the size is checked first; a
  // peer that shrinks it between the check and the write only makes it grow back.
  const auto status = statusOf(fd_);
  if (!status || offset > static_cast<size_t>(status->st_size) ||
      bytes.size() > static_cast<size_t>(status->st_size) - offset)
    return false;
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(written));
    offset += static_cast<size_t>(written);
  }
  return true;
}

bool SharedMemory::unlink(std::string_view name) { return ::shm_unlink(sharedMemoryObjectName(name).c_str()) == 0; }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept { *this = std::move(other); }

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    alreadyExisted_ = std::exchange(other.alreadyExisted_, false);
    ownedName_ = std::exchange(other.ownedName_, {});
  }
  return *this;
}

SharedMemory::~SharedMemory() { release(); }

void SharedMemory::release() {
  if (data_) ::munmap(data_, size_);
  // Another creator may have replaced the object under the same name since; its name is not ours.
  if (!ownedName_.empty() && stillNames(ownedName_, fd_)) ::shm_unlink(ownedName_.c_str());
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  data_ = nullptr;
  size_ = 0;
  ownedName_.clear();
}

}  // namespace zv::os
