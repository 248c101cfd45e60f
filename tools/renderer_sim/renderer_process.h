// The renderer as the plug-in meets it: publishes its status and port mappings, listens on the
// raw channel, attaches documents, answers model syncs and takes notifications, all as the
// behaviour script says, and records everything it receives (record.h).
//
// Life of a run:
//   1. create the status mapping (status 0), listen on 127.0.0.1 at an ephemeral port, create
//      the port mapping with that port (or the script's "portOverride");
//   2. step through the script's status sequence, then become ready (1), or rendering (2), or
//      stay as is ("neverReady");
//   3. take connections one at a time; the first int32 decides: 3 attach, 7 or 11 model sync,
//      4, 5, 6, 14, 18 notification; anything else is recorded as an error;
//   4. end on a stop request or the script's exit condition, and remove both mappings.
// A malformed or vanishing peer costs its connection and an entry under "errors", never the run.
//
// `run` blocks on the calling thread; a test may run it on a thread of its own and end it with
// `StopSignal::request` from another.
#pragma once

#include <string>

#include "record.h"
#include "renderer_mappings.h"
#include "scripted_behaviour.h"
#include "stop_signal.h"
#include "tcp_listener.h"

namespace zv::sim {

class RendererProcess {
 public:
  // `recordPath` empty: nothing is written (the record stays in memory).
  RendererProcess(Behaviour behaviour, std::string recordPath, LaunchInfo launch);

  // Runs until `stop` is requested or the script's exit condition is met. 0 then; 1 when the
  // mappings or the listener cannot be created (nothing is left behind).
  int run(const StopSignal& stop);

 private:
  void becomeReady(const StopSignal& stop);
  void serve(TcpListener& listener, const StopSignal& stop);
  void handle(Connection& connection, const StopSignal& stop);
  void dispatch(Connection& connection, int32_t message, const StopSignal& stop);
  void handleAttach(Connection& connection, const StopSignal& stop);
  void handleNotification(Connection& connection, int32_t message);
  // Records an error when the peer sends more after a complete message.
  void expectEnd(Connection& connection, int32_t message);
  void setStatus(int16_t status);
  bool finished() const;

  Behaviour behaviour_;
  RecordWriter record_;
  LaunchInfo launch_;
  RendererMappings mappings_;
  bool attached_ = false;
  int32_t syncs_ = 0;
};

}  // namespace zv::sim
