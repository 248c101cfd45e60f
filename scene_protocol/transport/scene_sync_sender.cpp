/*
 * Asks the server for its state in short exchanges and turns the last answer into a result code.
 * `waitRenderState` drives the rest: it lets a running batch end, calls `sendSceneFence`, then
 * polls `queryStatus` through `waitWhileState`. Errors travel as plain strings, so an error text
 * ends the polling just as a real state does.
 */
#include "transport/scene_sync_sender.h"

#include "transport/client.h"

#include <spdlog/spdlog.h>

#include <thread>

namespace ms {
namespace {

constexpr std::int32_t kAnnouncementFailed = 8;
constexpr std::int32_t kUnknownState = 7;
constexpr std::int32_t kStillWaiting = 10;

using Clock = SceneSyncSender::Timing::Clock;

}  // namespace

bool SceneSyncSender::serverAvailable(Client& client, std::string& error) {
  if (client.isServerAvailable(timing.versionCheckTimeoutMs)) return true;
  error = client.errorMessage();
  spdlog::info("SceneSync server is not available: {}", error);  // a failed check always says why
  return false;
}

std::string SceneSyncSender::sendSceneFence(const std::string& sceneName) {
  Client client(serverSettings);
  std::string error;
  if (!serverAvailable(client, error)) return error;
  client.sendFence(beginFence(statusMessageCounter++, sceneName, true));  // counts once the server was there
  FenceMessage end;
  stamp(end, statusMessageCounter++);
  end.type = FenceMessage::kEnd;
  client.sendFence(end);
  return {};
}

std::string SceneSyncSender::queryStatus() {
  Client client(serverSettings);
  std::string error;
  if (!serverAvailable(client, error)) return error;
  QueryMessage query;
  stamp(query, statusMessageCounter++);
  query.type = QueryMessage::kRenderState;
  const std::shared_ptr<ResponseMessage> response = client.send(query);
  // A time-out or unreadable reply leaves `response` null and so counts as no state, which
  // `waitRenderState` retries.
  return response && !response->texts.empty() ? response->texts.front() : kNoStatus;
}

std::string SceneSyncSender::waitWhileState(const std::string& state, std::chrono::milliseconds limit,
                                            bool keepWaiting) {
  std::string answer = queryStatus();
  const Clock::time_point start = timing.now();
  while (answer == state && keepWaiting) {
    answer = queryStatus();
    // Tested after the query, so even a spent limit costs one more query when the first answer
    // matches.
    if (timing.now() - start >= limit) break;
    timing.pause(timing.poll);
  }
  return answer;
}

std::int32_t SceneSyncSender::waitRenderState(const std::string& sceneName, const StateCodes& stateCodes) {
  while (isSending()) std::this_thread::sleep_for(timing.poll);
  if (!sendSceneFence(sceneName).empty()) {
    spdlog::info("network error");
    return kAnnouncementFailed;
  }
  // A server that keeps giving no state is asked again at once, within the same limit as "WAIT".
  const Clock::time_point deadline = timing.now() + timing.waitLimit;
  std::string state = waitWhileState("WAIT", timing.waitLimit, true);
  while (state == kNoStatus) {
    // If "WAIT" took 400 s of 1000 s before the state went missing, about 600 s remain; under 1 ms
    // truncates to 0 and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - timing.now());
    if (left.count() <= 0) {
      spdlog::info("no render state within {} ms", timing.waitLimit.count());
      return kStillWaiting;
    }
    state = waitWhileState("WAIT", left, true);
  }
  // "WAIT" at the limit is looked up here too, so it gives 10 only if the caller's map says so.
  if (const auto code = stateCodes.find(state); code != stateCodes.end()) {
    spdlog::info("render state: {}", state);
    return code->second;
  }
  spdlog::info("unknow error");
  return kUnknownState;
}

SceneSyncSender& sceneSyncSender() {
  // The settings are read once, on the first call; later calls return the same object.
  static SceneSyncSender sender(-1, defaultServerSettings());
  return sender;
}

}  // namespace ms
