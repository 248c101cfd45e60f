/*
 * Plays the renderer from start to exit: it publishes its mappings, steps through the scripted
 * statuses, then serves one connection at a time until the script's exit condition or a stop. Each
 * connection carries one message, which dispatch passes to the attach, model sync or notification
 * code. Those write what they saw into the shared record, which is saved along the way so that a
 * test can follow. A bad message costs only its own connection, while StopRequested passes through
 * every level up to run.
 */
#include "renderer_process.h"

#include <cstdio>

#include "model_sync.h"
#include "notification_reader.h"

namespace zv::sim {

namespace {

// A status no renderer writes: neither ready, rendering nor attached.
constexpr int16_t meaninglessStatus = 0x5AA5;

// One line on standard error, so a demo shows what the renderer sees.
void report(const std::string& line) { std::fprintf(stderr, "zv-renderer-sim: %s\n", line.c_str()); }

}  // namespace

RendererProcess::RendererProcess(Behaviour behaviour, std::string recordPath, LaunchInfo launch)
    : behaviour_(std::move(behaviour)), record_(std::move(recordPath)), launch_(std::move(launch)) {}

int RendererProcess::run(const StopSignal& stop) {
  record_.setLaunch(launch_);
  // The status mapping comes first (status 0), then the listener, then the port mapping.
  const bool statusCreated = mappings_.createStatus();
  if (statusCreated) setStatus(0);
  std::optional<TcpListener> listener = statusCreated ? TcpListener::open() : std::nullopt;
  // The override changes only what is published: with 65535 the plug-in reads "no port" although
  // the listener is open. The 0 is never published, because a missing listener fails the next test
  // first.
  const uint16_t published = listener ? behaviour_.portOverride.value_or(listener->port()) : 0;
  if (!listener || !mappings_.createPort(published)) {
    record_.addError("cannot create the status mapping, the listener or the port mapping");
    record_.save();
    report("cannot create the status mapping, the listener or the port mapping");
    // Drops whichever mapping was created before the failure.
    mappings_ = RendererMappings();
    return 1;
  }
  record_.document()["launch"]["port"] = listener->port();
  record_.document()["launch"]["publishedPort"] = published;
  record_.save();
  report("listening on 127.0.0.1:" + std::to_string(listener->port()) + " for " + launch_.pluginFile);
  try {
    becomeReady(stop);
    serve(*listener, stop);
  } catch (const StopRequested&) {
    report("stopped");
  }
  record_.save();
  mappings_ = RendererMappings();  // removes both names before the caller goes on
  return 0;
}

void RendererProcess::setStatus(int16_t status) {
  mappings_.setStatus(status);
  record_.addStatus(status);
}

// The listener is already open here, but no connection is accepted until the whole sequence has
// been held.
void RendererProcess::becomeReady(const StopSignal& stop) {
  for (const StatusStep& step : behaviour_.statusSequence) {
    setStatus(step.status);
    record_.save();
    stop.sleepFor(step.hold);
  }
  // With neverReady the last step's status stays, or 0 when the sequence is empty.
  if (!behaviour_.neverReady) setStatus(behaviour_.busyRendering ? 2 : 1);
  record_.save();
}

// Checked between connections only. An exitAfterSyncs of 0 or less turns that condition off.
bool RendererProcess::finished() const {
  return (behaviour_.exitAfterAttach && attached_) ||
         (behaviour_.exitAfterSyncs > 0 && syncs_ >= behaviour_.exitAfterSyncs);
}

void RendererProcess::serve(TcpListener& listener, const StopSignal& stop) {
  while (!finished()) {
    Connection connection = listener.accept(stop, behaviour_.idleTimeout);
    handle(connection, stop);
    // Catches what was added after a handler's own save, such as an error for unexpected bytes.
    record_.save();
  }
  report("exiting as scripted");
}

void RendererProcess::handle(Connection& connection, const StopSignal& stop) {
  // Declared outside the try so that the handler below can tell a failure after the message number
  // from one before it.
  std::optional<int32_t> message;
  try {
    message = connection.tryReadInt32();
    if (message) dispatch(connection, *message, stop);
    else record_.addEmptyConnection();
  } catch (const StopRequested&) {
    // Stands before the general handler so that a stop is never recorded as an error.
    throw;
  } catch (const std::exception& error) {
    const std::string what = message ? "message " + std::to_string(*message) : "connection";
    record_.addError(what + ": " + error.what());
    report(what + ": " + error.what());
  }
}

void RendererProcess::dispatch(Connection& connection, int32_t message, const StopSignal& stop) {
  if (message == 3) {
    handleAttach(connection, stop);
  } else if (message == 7 || message == 11) {
    runModelSync(connection, message, behaviour_, record_, stop);
    // Failed and refused syncs count too, since runModelSync returns normally from them; only a
    // stop skips this.
    ++syncs_;
    report("model sync " + std::to_string(message) + ": " +
           record_.document()["syncs"].back()["outcome"].get<std::string>());
  } else if (isNotification(message)) {
    handleNotification(connection, message);
  } else {
    record_.addError("unknown message " + std::to_string(message));
    report("unknown message " + std::to_string(message));
  }
}

void RendererProcess::handleAttach(Connection& connection, const StopSignal& stop) {
  const std::string path = connection.readText();
  record_.addAttach(path);
  record_.save();
  report("attach " + path);
  // After the save, so the record already shows the attach when the process dies.
  if (behaviour_.dieAt == Step::Attach) dieAsScripted();
  stop.sleepFor(behaviour_.attachDelay);
  if (behaviour_.attachResponse == AttachResponse::Accept) setStatus(4);
  if (behaviour_.attachResponse == AttachResponse::Cancel) mappings_.raiseCancel();
  if (behaviour_.attachResponse == AttachResponse::Garbage) setStatus(meaninglessStatus);
  // Set whatever the response was, so exitAfterAttach also ends the run after a cancelled or
  // unanswered attach.
  attached_ = true;
  record_.save();
  // Last, because it waits for the peer to finish: the status must be out and the record saved by
  // then.
  expectEnd(connection, 3);
}

void RendererProcess::handleNotification(Connection& connection, int32_t message) {
  nlohmann::json notification = readNotification(connection, message);
  // Only a payload that failed to parse has a "text" member. It is still kept as a notification,
  // next to the error.
  if (notification.contains("text")) record_.addError("message " + std::to_string(message) + ": the text is not JSON");
  record_.addNotification(std::move(notification));
  record_.save();
  report("notification " + std::to_string(message));
  expectEnd(connection, message);
}

void RendererProcess::expectEnd(Connection& connection, int32_t message) {
  if (const size_t extra = connection.discardUntilEnd(); extra > 0)
    record_.addError("message " + std::to_string(message) + ": " + std::to_string(extra) +
                     " unexpected bytes after it");
}

}  // namespace zv::sim
