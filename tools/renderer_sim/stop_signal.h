// The request to stop the stand-in, as a descriptor every wait can poll beside its socket.
//
// `request` may be called from any thread and from a signal handler (it only stores a flag and
// writes to an eventfd); the waits run on the stand-in's own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>

namespace zv::sim {

// Thrown out of a wait when a stop was requested; the stand-in unwinds and exits cleanly.
class StopRequested : public std::exception {
 public:
  const char* what() const noexcept override { return "stop requested"; }
};

class StopSignal {
 public:
  StopSignal();  // throws std::system_error when no eventfd can be made
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void request() noexcept;
  bool requested() const noexcept { return requested_.load(); }
  // Readable once a stop was requested (it stays readable).
  int fd() const { return fd_; }
  // Sleeps for `duration`; throws StopRequested when a stop is requested before or meanwhile.
  void sleepFor(std::chrono::milliseconds duration) const;

 private:
  int fd_;
  std::atomic<bool> requested_{false};
};

// Makes SIGTERM and SIGINT request `stop` (which must outlive the process's use of signals) and
// ignores SIGPIPE. For the executable's main thread, once.
void stopOnTerminationSignals(StopSignal& stop);

}  // namespace zv::sim
