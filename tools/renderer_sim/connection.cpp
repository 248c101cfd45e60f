/*
 * Turns a connected socket into blocking reads that a stop request or an idle limit can break off.
 * Reads share one pattern: waitReadable first, then a single recv, repeated while more is needed.
 * The typed reads are built on readOrEnd, which tells an end between items from an end inside one.
 * Writes go straight to send and loop until the last byte is handed over.
 */
#include "connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/code_page.h"
#include "wire_reader.h"

namespace zv::sim {

Connection::Connection(int fd, const StopSignal& stop, std::chrono::milliseconds idleTimeout)
    : fd_(fd), stop_(stop), idleTimeout_(idleTimeout) {}

Connection::~Connection() { close(); }

// Resetting fd_ makes a second close harmless, so the destructor can follow an explicit close
// without closing a descriptor number that has since been reused.
void Connection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Connection::waitReadable() {
  if (fd_ < 0) throw ConnectionError("the connection is closed");
  // The deadline is fixed on entry, so interrupted polls don't extend it; the next call starts a
  // new one. A long item may therefore take longer than the time-out in total, as long as bytes
  // keep coming.
  const auto deadline = std::chrono::steady_clock::now() + idleTimeout_;
  for (;;) {
    if (stop_.requested()) throw StopRequested();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      throw ConnectionError("the peer sent nothing for " + std::to_string(idleTimeout_.count()) + " ms");
    // The stop descriptor is polled too, so a stop request wakes the wait at once; the loop then
    // comes round to the check at its top and throws.
    pollfd entries[2] = {{fd_, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    // The cap keeps the value within the int that poll takes. When poll returns 0 the loop works
    // out the remaining time again.
    const int ready = ::poll(entries, 2, static_cast<int>(std::min<int64_t>(left.count(), 1'000'000)));
    if (ready < 0 && errno != EINTR) throw ConnectionError(std::string("poll failed: ") + std::strerror(errno));
    // POLLHUP and POLLERR also mean "read now": the read reports the end or the error.
    if (ready > 0 && entries[0].revents != 0) return;
  }
}

bool Connection::readOrEnd(void* buffer, size_t size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    waitReadable();
    const ssize_t n = ::recv(fd_, bytes + done, size - done, 0);
    // Being readable is no promise that recv succeeds, so these two errors go back to waiting.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) throw ConnectionError(std::string("receive failed: ") + std::strerror(errno));
    if (n == 0) {
      // An end before the first byte is a clean end, left to the caller to judge; after that an
      // item has been cut short. A size of 0 returns true without touching the socket.
      if (done == 0) return false;
      throw ConnectionError("the peer closed the connection inside an item, after " + std::to_string(done) + " of " +
                            std::to_string(size) + " bytes");
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

size_t Connection::readSome(void* buffer, size_t size) {
  for (;;) {
    waitReadable();
    const ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) throw ConnectionError(std::string("receive failed: ") + std::strerror(errno));
    return static_cast<size_t>(n);
  }
}

void Connection::read(void* buffer, size_t size) {
  if (!readOrEnd(buffer, size)) throw ConnectionError("the peer closed the connection where more was due");
}

std::optional<int32_t> Connection::tryReadInt32() {
  // The four bytes are taken as they lie in memory, without any byte swapping.
  int32_t value;
  if (!readOrEnd(&value, sizeof value)) return std::nullopt;
  return value;
}

int32_t Connection::readInt32() {
  int32_t value;
  read(&value, sizeof value);
  return value;
}

float Connection::readFloat() {
  float value;
  read(&value, sizeof value);
  return value;
}

std::string Connection::readText() {
  const int32_t count = readInt32();
  if (count < 0 || count > maxWideStringUnits)
    throw WireError("socket: wide string count " + std::to_string(count) + " out of range");
  // Read in slices so that the text grows only with the units that really arrive.
  constexpr size_t sliceUnits = 32 * 1024;
  // A count of 40,000 units is read as 32,768 and then 7,232, so a large count with nothing behind
  // it costs one slice of memory.
  std::u16string text;
  while (text.size() < static_cast<size_t>(count)) {
    const size_t units = std::min(sliceUnits, static_cast<size_t>(count) - text.size());
    const size_t start = text.size();
    text.resize(start + units);
    read(text.data() + start, units * 2);
  }
  return os::wideToMultiByte(text);
}

void Connection::writeBytes(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (fd_ < 0) throw ConnectionError("the connection is closed");
    // send may accept fewer bytes than asked; the pointer and the size move on by what it took.
    const ssize_t n = ::send(fd_, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ConnectionError(std::string("send failed: ") + std::strerror(errno));
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void Connection::writeInt32(int32_t value) { writeBytes(&value, sizeof value); }

// Unlike in the other reads, a failed recv counts as the end here, but an idle time-out or a stop
// still throws from waitReadable.
size_t Connection::discardUntilEnd() {
  size_t total = 0;
  uint8_t buffer[4096];
  for (;;) {
    waitReadable();
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A reset after the peer's last bytes ends the connection as well as a close does.
    if (n <= 0) return total;
    total += static_cast<size_t>(n);
  }
}

}  // namespace zv::sim
