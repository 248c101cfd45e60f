#include "stop_signal.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace zv::sim {

namespace {

StopSignal* signalledStop = nullptr;

void requestStop(int) { signalledStop->request(); }

}  // namespace

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

StopSignal::~StopSignal() { ::close(fd_); }

void StopSignal::request() noexcept {
  requested_.store(true);
  // Never read back, so the counter only grows and the descriptor stays readable for every poll.
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void StopSignal::sleepFor(std::chrono::milliseconds duration) const {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    if (requested()) throw StopRequested();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd entry{fd_, POLLIN, 0};
    // An interrupted poll (EINTR from the signal that requests the stop) loops to the check above.
    ::poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), 1'000'000)));
  }
}

void stopOnTerminationSignals(StopSignal& stop) {
  signalledStop = &stop;
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  // Writes use MSG_NOSIGNAL; this covers anything else that writes to a closed peer.
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace zv::sim
