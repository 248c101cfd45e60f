// The connector's link to the scene server in sync mode 1: the one process-wide scene sender
// (`sceneSyncSender`), which sends the engine's batches (async_scene_sender.h) and also asks the
// server for its render state before a sync:
//
//   waitRenderState   waits until no batch runs; announces the scene (a version check, then a
//                     begin fence with the scene name and an end fence); then asks for the render
//                     state (each time a version check and a query of type 6) every 10 ms while
//                     the server says "WAIT" or gives no state ("STATUS_NULL": a status other than
//                     200, or no texts), at most `timing.waitLimit` (1000 s) for both together;
//                     and maps the state to a result code:
//
//     OK 0 | NOT_OPEN 2 | RENDERING 4 | USER_CANCEL 6 | MODEL_INVALID 9 | WAIT 10 (still waiting
//     at the limit) | no state at the limit 10 | any other text 7 (also a client's error text:
//     the server went away) | the announcement failed (no server, another version) 8
//
// The status messages are numbered by `statusMessageCounter` from 0, apart from the batches'
// `messageCounter` (the two sequences repeat each other's ids, as the server expects), and carry
// the sender's session id. Log lines go to the process's default logger (the connector's log),
// every one at information level, failures included: "render state: {}", "network error",
// "unknow error" (so spelt: log readers look for it), "no render state within {} ms" and
// "SceneSync server is not available: {}".
//
// Threads: the status operations run on the owner's thread (the host's main thread) and block it
// for at most the waiting limit plus one exchange's time-outs; they never run beside a batch.
#pragma once

#include "transport/async_scene_sender.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>

namespace ms {

inline constexpr const char* kNoStatus = "STATUS_NULL";

class SceneSyncSender : public AsyncSceneSender {
 public:
  using StateCodes = std::unordered_map<std::string, std::int32_t>;

  // The waits, replaceable so that tests run in milliseconds, and the clock the waiting limit is
  // measured on with the pause between queries, replaceable so that a test can tell where a wait
  // ends without depending on the machine's speed.
  struct Timing {
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds poll{10};  // between queries, and while a batch runs
    std::chrono::milliseconds waitLimit{std::chrono::seconds(1000)};  // "WAIT" and no state together
    std::int32_t versionCheckTimeoutMs = 1000;
    std::function<Clock::time_point()> now = &Clock::now;
    std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds wait) {
      std::this_thread::sleep_for(wait);
    };
  };

  // A session id of -1 is replaced by a random one.
  explicit SceneSyncSender(std::int32_t sessionId = -1, const ServerSettings& settings = {})
      : AsyncSceneSender(sessionId) {
    serverSettings = settings;
  }

  // The result code of the render state (table above), `stateCodes` mapping state names to codes
  // (the connector's render states). `sceneName` (UTF-8) goes into the begin fence.
  std::int32_t waitRenderState(const std::string& sceneName, const StateCodes& stateCodes);

  // Empty when the server was available and the fences were posted (whether or not it took them);
  // else the client's error text.
  std::string sendSceneFence(const std::string& sceneName);
  // The server's render state, kNoStatus when it gave none, or the client's error text when the
  // server was not available.
  std::string queryStatus();
  // Asks again every `timing.poll` while the answer is `state` and `keepWaiting`, until `limit`
  // has passed since the first answer; returns the last answer.
  std::string waitWhileState(const std::string& state, std::chrono::milliseconds limit, bool keepWaiting);

  std::int32_t statusMessageCounter = 0;
  Timing timing;

 private:
  // True when the client's version check passes; otherwise `error` is the client's text (never
  // empty), which is logged.
  bool serverAvailable(Client& client, std::string& error);
};

// The process-wide sender: made on first use (safe against concurrent first calls) with a random
// session id and the default server settings (ZV_SCENE_SERVER applied); destroyed at exit after
// any running batch has ended.
SceneSyncSender& sceneSyncSender();

}  // namespace ms
