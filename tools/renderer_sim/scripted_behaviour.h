// How the stand-in behaves, read from a JSON script so one executable can play every renderer a
// test needs: slow to start, busy rendering, cancelling, refusing, never acknowledging...
//
// Every member is optional; an empty object is the well-behaved renderer. Members (README.md
// lists them with examples):
//   "statusSequence": [{"status": 3, "holdMs": 500}, ...]   statuses held before becoming ready
//   "neverReady": bool          stay at the last status of the sequence (0 without one)
//   "busyRendering": bool       become 2 (rendering) instead of 1 (ready)
//   "portOverride": 0..65535    publish this port instead of the real one (65535 = "no port")
//   "attachResponse": "accept" | "cancel" | "ignore" | "garbage"   after message 3: status 4, the
//                               cancel flag, nothing, or a status that means nothing
//   "attachDelayMs": n          wait before that response
//   "handshakeAnswer": int32 | "garbage" | "hangup" | "silent"   the handshake's reply (0 accepts),
//                               or none while the connection stays open
//   "ackMode": "normal" | "missing" | "late" | "partial" | "garbage", with "ackDelayMs" (late)
//              and "ackLimit" (partial: acknowledge that many blocks, then close)
//   "shrinkBulk": bool          empty the bulk object once the first block is read, then go on
//   "dieAt": "attach" | "handshake" | "dataPhase"   crash there (after message 3, before the
//                               handshake's answer, before the first acknowledgement)
//   "idleTimeoutMs": n          drop a connection whose peer sends nothing for so long (60000)
//   "startUpdater": bool, "updaterHoldMs": n   start "upkeep.exe" and exit without starting
//   "exitAfterAttach": bool, "exitAfterSyncs": n   end after the first attach / n model syncs
//   "brief": bool               record mesh arrays as counts only
//   "record": path              where the record goes (relative to the script's folder)
//   "sceneServer": {...}        the scene server's behaviour (scene_server_script.h)
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "scene_server_script.h"

namespace zv::sim {

// A script that cannot be read or holds a member of the wrong name, type or range.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StatusStep {
  int16_t status = 0;
  std::chrono::milliseconds hold{0};
};

enum class AttachResponse { Accept, Cancel, Ignore, Garbage };

struct HandshakeAnswer {
  enum class Kind { Status, Garbage, Hangup, Silent };
  Kind kind = Kind::Status;
  int32_t status = 0;  // sent when `kind` is Status
};

enum class AckMode { Normal, Missing, Late, Partial, Garbage };

// The steps of the exchange with the plug-in at which a script can make the stand-in crash.
enum class Step { None, Attach, Handshake, DataPhase };

struct Behaviour {
  std::vector<StatusStep> statusSequence;
  bool neverReady = false;
  bool busyRendering = false;
  std::optional<uint16_t> portOverride;
  AttachResponse attachResponse = AttachResponse::Accept;
  std::chrono::milliseconds attachDelay{0};
  HandshakeAnswer handshakeAnswer;
  AckMode ackMode = AckMode::Normal;
  std::chrono::milliseconds ackDelay{0};
  int32_t ackLimit = 0;
  bool shrinkBulk = false;
  Step dieAt = Step::None;
  std::chrono::milliseconds idleTimeout{60000};
  bool startUpdater = false;
  std::chrono::milliseconds updaterHold{60000};
  bool exitAfterAttach = false;
  int32_t exitAfterSyncs = 0;  // 0: never
  bool brief = false;
  std::string record;  // empty when absent
  SceneServerBehaviour sceneServer;
};

// ScriptError names the offending member; unknown members are refused so a misspelt one is
// not silently ignored.
Behaviour parseBehaviour(const nlohmann::json& script);
// Reads and parses the file; ScriptError when it cannot be read or is not JSON. A relative
// "record" path is taken from the script's folder.
Behaviour loadBehaviour(const std::string& path);

// Ends the process at once, as a renderer that crashes: no destructor runs, so its mappings stay
// behind and the kernel drops its connections; exit code 3. Save the record first. Only for the
// stand-in's own process, never for one run on a test's thread.
[[noreturn]] void dieAsScripted();

}  // namespace zv::sim
