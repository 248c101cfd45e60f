/*
 * Receives commands as datagrams and runs their handlers, on two threads joined by a queue. The
 * listener checks each datagram and pushes its text; the drainer pops the texts in turn, looks the
 * name up in the command table and calls the handler, so a slow handler does not hold up
 * reception. Commands must be registered before `start`, because the drainer works on a copy of
 * the table taken there. `stop` ends the listener first, then waits a limited time for the
 * drainer.
 */
#include "commands/cmd_handler.h"

#include <cassert>
#include <charconv>
#include <exception>
#include <system_error>

#include "commands/command_datagram.h"
#include "commands/command_queue.h"
#include "commands/command_socket.h"
#include "os/clock.h"
#include "os/console.h"
#include "os/known_folders.h"

namespace Zv {
namespace {

// The whole text must be a decimal number from 1 to 65535; empty text, a sign or trailing
// characters give no port.
std::optional<uint16_t> parsePort(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// A no-argument command ignores an argument sent with it rather than dropping the command.
void callHandler(const DccFuncWrapper& entry, const std::optional<std::string_view>& argument) {
  if (entry.kind == stringArgumentKind) {
    // A missing argument reaches the handler as an empty string, so the handler cannot tell it
    // from an empty one.
    entry.stringArgHandler(argumentToUtf8(argument.value_or(std::string_view())));
  } else {
    entry.noArgHandler();
  }
}

}  // namespace

DccFuncWrapper makeDccFuncWrapper(NoArgHandler handler) { return {std::move(handler), {}, noArgumentKind}; }

DccFuncWrapper makeDccFuncWrapper(StringArgHandler handler) { return {{}, std::move(handler), stringArgumentKind}; }

uint16_t commandPort() {
  // A value that parsePort refuses falls back to the default port without a message.
  return parsePort(zv::os::environmentValue("ZV_COMMAND_PORT")).value_or(defaultCommandPort);
}

std::thread CmdHandler::standardThread(std::function<void()> body) { return std::thread(std::move(body)); }

CmdHandler::CmdHandler(bool skipTiming, size_t queueCapacity, ThreadStarter startThread)
    : skipTiming_(skipTiming),
      startThread_(std::move(startThread)),
      queue_(std::make_shared<CommandQueue>(queueCapacity)) {}

CmdHandler::~CmdHandler() { stop(); }

bool CmdHandler::registerCommand(const std::string& name, DccFuncWrapper wrapper) {
  // The kind decides which of the two functions is called later, so that one must be set; calling
  // an empty std::function would throw.
  assert(wrapper.kind == stringArgumentKind ? bool(wrapper.stringArgHandler) : bool(wrapper.noArgHandler));
  // The first registration of a name wins: a duplicate leaves the table as it was and returns
  // false.
  return table_.emplace(name, std::move(wrapper)).second;
}

bool CmdHandler::start(uint16_t port) {
  // An object gets one attempt. The flag stays set after a failure and after `stop`, so a later
  // call returns false.
  if (started_) return false;
  started_ = true;
  socket_ = std::make_unique<CommandSocket>();
  if (!socket_->open(port)) {
    socket_.reset();
    return false;
  }
  port_ = socket_->port();
  // Timing must be set up before the threads start, because the drainer takes its copy at launch.
  if (!skipTiming_) timing_ = CommandTiming::startRun(commandTimingFolder());
  try {
    startThreads();
  } catch (const std::system_error& error) {
    // Like a taken port: the plug-in goes on without remote commands, the host keeps running.
    zv::os::consoleErr(std::string("Could not start the command server: ") + error.what());
    undoStart();
    return false;
  }
  return true;
}

void CmdHandler::startThreads() {
  // The drainer gets its own copies and a share of the queue, so that a handler still running
  // after `stop` gave up on it touches nothing this object owns.
  auto ended = std::make_shared<std::promise<void>>();
  // std::thread has no join with a time limit, so this future tells `stop` whether the drainer has
  // finished.
  drainerEnded_ = ended->get_future();
  drainer_ = startThread_([queue = queue_, table = table_, timing = timing_, stop = stopSource_.get_token(), ended] {
    drainQueue(*queue, table, timing, stop);
    ended->set_value();
  });
  // The listener starts last. If this launch throws, the drainer is already running and undoStart
  // has to end it.
  listener_ = startThread_([this] { listen(); });
}

void CmdHandler::undoStart() {
  stopSource_.request_stop();  // a drainer that started ends at once: nothing is queued yet
  // The drainer may never have started, when its own launch was the one that failed.
  if (drainer_.joinable()) drainer_.join();
  socket_.reset();
  port_ = 0;
  timing_.reset();
}

bool CmdHandler::stop(std::chrono::milliseconds deadline) {
  // Without a running listener there is nothing to stop: never started, failed to start, or
  // stopped before. This makes a second call harmless.
  if (!listener_.joinable()) return true;
  // A handler must not call `stop`: it runs on the drainer, which would then wait for itself.
  assert(std::this_thread::get_id() != drainer_.get_id());
  stopSource_.request_stop();  // wakes the drainer's wait and any handler that honours the token
  socket_->wake();
  // The listener uses socket_ until it returns, so the join comes before the reset.
  listener_.join();
  socket_.reset();
  port_ = 0;

  // The deadline covers only this wait; the join of the listener above is not limited by it.
  const bool drained = drainerEnded_.wait_for(deadline) == std::future_status::ready;
  if (drained) {
    // The promise is fulfilled as the thread's last step, so this join is short.
    drainer_.join();
  } else {
    zv::os::consoleErr("A command handler did not stop in time; it is left to end on its own");
    // A std::thread destroyed while still joinable terminates the process, so the late drainer is
    // let go.
    drainer_.detach();
  }
  return drained;
}

uint64_t CmdHandler::droppedCommands() const { return queue_->dropped(); }

std::string CmdHandler::timingFile() const { return timing_ ? timing_->filePath() : std::string(); }

std::map<std::string, int32_t> CmdHandler::commandKinds() const {
  std::map<std::string, int32_t> kinds;
  for (const auto& [name, wrapper] : table_) kinds.emplace(name, wrapper.kind);
  return kinds;
}

void CmdHandler::listen() {
  CommandSocket::Datagram datagram;
  for (;;) {
    // The loop blocks here. A wake from `stop` or a socket failure ends the listener; a failure
    // leaves the drainer running until `stop`.
    switch (socket_->receive(datagram)) {
      case CommandSocket::Receipt::Woken:
        return;
      case CommandSocket::Receipt::Failed:
        zv::os::consoleOut("stop socket : " + std::to_string(socket_->lastError()) + " ");
        return;
      case CommandSocket::Receipt::Datagram:
        handleDatagram(datagram, *queue_);
        break;
    }
  }
}

void CmdHandler::drainQueue(CommandQueue& queue, const CommandTable& table,
                            const std::optional<CommandTiming>& timing, std::stop_token stop) {
  // An empty result from the queue ends the loop, while a failed command only ends its own turn.
  while (std::optional<std::string> text = queue.pop(stop)) {
    try {
      ProcessCmd(table, *text, timing ? &*timing : nullptr);
    } catch (const std::exception& error) {
      zv::os::consoleErr("Command failed: " + printableText(*text) + ": " + error.what());
    } catch (...) {
      // A handler's failure is the handler's: the commands queued behind it still run.
      zv::os::consoleErr("Command failed: " + printableText(*text));
    }
  }
  zv::os::consoleOut("stop process");
}

void CmdHandler::handleDatagram(const CommandSocket::Datagram& datagram, CommandQueue& queue) {
  const std::string sender = datagram.senderAddress + ":" + std::to_string(datagram.senderPort);
  // The size is checked before the bytes are read as text.
  if (datagram.size == 0 || datagram.size > maxCommandDatagramSize) {
    zv::os::consoleErr("Dropped a datagram of " + std::to_string(datagram.size) + " bytes from " + sender +
                       " (a command takes 1 to 512 bytes)");
    return;
  }
  const std::string_view text = commandText(datagram.bytes);
  if (text.empty()) {
    zv::os::consoleErr("Dropped a datagram without a command from " + sender);
    return;
  }
  zv::os::consoleOut("Received packet from " + sender);
  zv::os::consoleOut("Data: " + printableText(text));
  // The queue takes its own copy, since `text` is a view and the listener reuses the datagram for
  // the next receive.
  if (!queue.push(std::string(text))) zv::os::consoleErr("Command queue full, dropped: " + printableText(text));
}

void CmdHandler::ProcessCmd(const CommandTable& table, std::string_view text, const CommandTiming* timing) {
  const ParsedCommand command = parseCommand(text);
  const auto entry = table.find(command.name);
  // An unknown name is ignored without a message here.
  if (entry == table.end()) return;
  if (!timing) {
    callHandler(entry->second, command.argument);
    return;
  }
  const auto started = zv::os::clock().now();
  callHandler(entry->second, command.argument);
  const std::chrono::duration<double> seconds = zv::os::clock().now() - started;
  // A handler that throws skips this line, so only commands that completed are timed.
  timing->writeCommandTime(command.name, seconds.count());
}

}  // namespace Zv
