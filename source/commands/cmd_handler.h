// The command server: lets the renderer drive the plug-in with short text commands sent as UDP
// datagrams to 127.0.0.1 (see command_datagram.h for their form). Nothing is ever sent back.
//
// Commands are registered by name before `start`. The listener thread receives the datagrams and
// queues their texts (at most `queueCapacity`; more are dropped and counted); the drainer thread
// runs the handler of each queued command, one at a time, in arrival order. Each run is timed on
// the console and in a timing file (command_timing.h) unless the server was made with
// `skipTiming`.
//
// Empty datagrams, datagrams longer than 512 bytes and datagrams without a command text are
// dropped with a console line; they never end the listener. Only `stop` (or the destructor) does.
//
// Handlers run on the drainer thread, never on the caller of `start`. A handler that waits (for
// the host's main thread, say) must also wake when `stopToken()` is stopped and then return soon:
// wait with `std::condition_variable_any::wait(lock, token, predicate)` or register a
// `std::stop_callback`. `stop` waits for the running handler only until its deadline.
//
// `registerCommand`, `start`, `stop`, `timingFile` and the destructor are called from one thread
// (the host's main thread), never from a handler. `port`, `droppedCommands` and `stopToken` may
// be called from any thread; `commandKinds` from the thread that registers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "commands/command_socket.h"
#include "commands/command_timing.h"

namespace Zv {

class CommandQueue;

using NoArgHandler = std::function<void()>;
// Receives the command's argument as UTF-8 (empty when the datagram had none).
using StringArgHandler = std::function<void(const std::string&)>;

inline constexpr int32_t noArgumentKind = 0;
inline constexpr int32_t stringArgumentKind = 1;

// One entry of the command table: exactly the handler of its kind is set.
struct DccFuncWrapper {
  NoArgHandler noArgHandler;
  StringArgHandler stringArgHandler;
  int32_t kind = noArgumentKind;
};

DccFuncWrapper makeDccFuncWrapper(NoArgHandler handler);      // {handler, none, 0}
DccFuncWrapper makeDccFuncWrapper(StringArgHandler handler);  // {none, handler, 1}

// Command names are compared byte for byte, letter case included.
using CommandTable = std::map<std::string, DccFuncWrapper, std::less<>>;

inline constexpr uint16_t defaultCommandPort = 12552;

// ZV_COMMAND_PORT when it holds a port number (1..65535 in decimal), else 12552.
uint16_t commandPort();

class CmdHandler {
 public:
  static constexpr size_t defaultQueueCapacity = 256;
  static constexpr std::chrono::milliseconds defaultStopDeadline{2000};

  // Starts a thread running `body`, throwing std::system_error when the system cannot, as
  // std::thread does (`standardThread`). Tests pass one that fails.
  using ThreadStarter = std::function<std::thread(std::function<void()> body)>;
  static std::thread standardThread(std::function<void()> body);

  // An empty table and no listener. With `skipTiming` the handlers run untimed and no timing file
  // is made. `start` starts its threads through `startThread`.
  explicit CmdHandler(bool skipTiming, size_t queueCapacity = defaultQueueCapacity,
                      ThreadStarter startThread = standardThread);
  // Performs `stop`.
  ~CmdHandler();
  CmdHandler(const CmdHandler&) = delete;
  CmdHandler& operator=(const CmdHandler&) = delete;

  // Adds the command; false, leaving the table unchanged, when `name` is already registered.
  // Precondition: the wrapper holds the handler of its kind. The server dispatches the table as
  // it was at `start`: commands registered later are never run.
  bool registerCommand(const std::string& name, DccFuncWrapper wrapper);

  // Binds the UDP socket to 127.0.0.1:`port` (0: a free port, see `port()`), fixes the timing
  // file, and starts the listener and the drainer. False when the socket cannot be bound, when a
  // thread cannot be started (a console line; what had started is stopped, the port closed), and
  // on every call after the first: a server listens at most once.
  bool start(uint16_t port);

  // Requests the stop (`stopToken()`), closes intake, waits for the listener, and waits for the
  // drainer until `deadline`. Texts still queued are not run. True when the drainer ended in
  // time; false when a handler kept running past the deadline: the drainer is then left to end
  // on its own (it holds everything it uses), a console line reports it. The port is closed on
  // return either way. Does nothing (and returns true) when not started or already stopped.
  bool stop(std::chrono::milliseconds deadline = defaultStopDeadline);

  // Stopped when `stop` begins. Valid at any time, also before `start` and after destruction.
  std::stop_token stopToken() const { return stopSource_.get_token(); }

  // The bound port while listening; 0 before `start`, after a failed one, and after `stop`.
  uint16_t port() const { return port_; }

  // Commands dropped because the queue was full.
  uint64_t droppedCommands() const;

  // The timing file of this run; empty when timing is skipped or the server has not started.
  std::string timingFile() const;

  // The registered command names, each with the kind of its handler.
  std::map<std::string, int32_t> commandKinds() const;

  // Runs one command text against `table`: splits it (parseCommand), looks the name up and calls
  // its handler — the no-argument handler (an argument is ignored), or the string handler with
  // the argument in UTF-8 (empty when there is none). An unknown name runs nothing. With
  // `timing`, the call is timed and written there. Exceptions of the handler pass to the caller.
  static void ProcessCmd(const CommandTable& table, std::string_view text, const CommandTiming* timing);

  // What the listener does with each datagram it receives: drops what cannot be a command (with a
  // console line), reports what arrived, and pushes its command text onto `queue`.
  static void handleDatagram(const CommandSocket::Datagram& datagram, CommandQueue& queue);

 private:
  void startThreads();
  // Stops what a `start` that failed on a thread began.
  void undoStart();
  void listen();
  static void drainQueue(CommandQueue& queue, const CommandTable& table,
                         const std::optional<CommandTiming>& timing, std::stop_token stop);

  const bool skipTiming_;
  const ThreadStarter startThread_;
  CommandTable table_;
  std::stop_source stopSource_;
  bool started_ = false;
  std::unique_ptr<CommandSocket> socket_;
  std::atomic<uint16_t> port_{0};
  std::shared_ptr<CommandQueue> queue_;  // shared with the drainer, which may outlive the server
  std::optional<CommandTiming> timing_;
  std::thread listener_;
  std::thread drainer_;
  std::future<void> drainerEnded_;
};

}  // namespace Zv
