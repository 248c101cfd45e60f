// `ms::AsyncSceneSender`: sends the pending lists of its exporter as one batch on a background
// task, each message posted through a fresh `ms::Client`:
//
//   1. begin fence   type 1, tag = serverSettings.tag, sceneName, flag = fenceFlag
//   2. set           assets                          (when any)
//   3. set           one per entry of singleAssets
//   4. set           propertyInfos                   (when any)
//   5. set           geometries as entities          (when any)
//   6. set           materials as assets, transforms as entities (when either)
//   7. set           one per entry of extraEntities, as the scene's extraEntities
//   8. set           instanceInfos                   (when any)
//   9. set           trailingAssets                  (when any)
//  10. delete        the three identifier lists      (when any is not empty)
//  11. end fence     type 2
//
// Every message carries `sessionId`, the next `messageCounter` (which grows for the sender's whole
// life) and the monotonic clock in nanoseconds; every scene carries `settings`. Before sending,
// the entities of transforms, geometries and extraEntities get their data flags and ids and are
// sorted by their `order`. The first request that fails ends the batch (the server sees a begin
// fence without an end fence) and `onError` runs; otherwise the ids of the deleted paths are
// forgotten and `onSuccess` runs. Then `onComplete`, and the lists are cleared. A batch with
// nothing pending (propertyInfos aside) sends nothing and calls nothing but `onPrepare`.
//
// An exception inside a batch (from a callback, or memory) ends it as a failed request does:
// `onError`, `onComplete` and the clearing still run, so the next batch starts clean.
//
// Threads: the batch and its callbacks run on the sender's task. `startSend`, `wait` and
// `isSending` are called from the owner's one thread; while a batch runs, the owner leaves the
// lists, settings, callbacks and server settings alone except from inside the callbacks.
#pragma once

#include "entity_manager/deleted_list.h"
#include "scene/message.h"
#include "transport/scene_exporter.h"
#include "transport/server_settings.h"

#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace ms {

class Client;
class Message;

// A session id drawn from [0, 0x70000000] by a Mersenne Twister seeded from the random device.
std::int32_t randomSessionId();

// The draw of `randomSessionId`, from any uniform random bit generator of 32 full bits: one
// output scaled onto the range's 0x70000001 values by the high word of output * 0x70000001, so
// output 0 gives 0 and 0xFFFFFFFF gives 0x70000000. This module's own arithmetic rather than a
// standard distribution, whose mapping each library chooses, and it never draws twice (each id
// comes from two or three outputs: near enough to even for an id that only tells sessions apart).
template <class Generator>
std::int32_t drawSessionId(Generator& generator) {
  static_assert(Generator::min() == 0 && Generator::max() == 0xFFFFFFFF, "a generator of 32 full bits");
  constexpr std::uint64_t ids = 0x70000001;
  const std::uint64_t output = static_cast<std::uint32_t>(generator());
  return static_cast<std::int32_t>((output * ids) >> 32);
}

class AsyncSceneSender : public SceneExporter {
 public:
  // A session id of -1 is replaced by a random one.
  explicit AsyncSceneSender(std::int32_t sessionId = -1);
  // Waits for a running batch before anything is freed.
  ~AsyncSceneSender() override;

  // True while a started batch has not finished.
  bool isSending() const override;
  // Blocks until the current batch (if any) has finished. A failure of the task is not passed on.
  void wait() override;
  // Waits for the previous batch, then starts `sendPendingLists` on a task of its own.
  void startSend() override;
  // One batch, on the calling thread.
  void sendPendingLists();

  // The hand-over between engines (sessions). A new session names its instances anew, so what an
  // ended one had given the server would stay there, and its ids here, unless the next one deletes
  // it. An ending engine leaves here the paths its batches gave the server; a later engine's
  // batches count the left paths as deleted unless it sends them itself, and once one of them has
  // gone through it drops them: that batch deleted them or sent them again. Any thread.
  //
  // Keeps those of `paths` the server may hold (the paths this sender holds an id for), each path
  // once and in the order left. Not while a batch runs, whose task changes the ids.
  void leavePaths(const std::vector<Identifier>& paths);
  // A copy of the paths left, in the order they were left.
  std::vector<Identifier> leftPaths() const;
  // Takes these paths out of those left; the rest keep their order.
  void dropLeftPaths(const std::vector<Identifier>& paths);

  std::int32_t sessionId;
  std::string sceneName;
  bool fenceFlag = false;
  ServerSettings serverSettings;
  std::int32_t messageCounter = 0;

 protected:
  // Fills the header of a message this sender builds.
  void stamp(Message& message, std::int32_t messageId) const;
  // The fence that opens a batch or an announcement of `scene`, stamped with `messageId`.
  FenceMessage beginFence(std::int32_t messageId, const std::string& scene, bool flag) const;

 private:
  void runBatch();
  bool nothingPending() const;
  bool sendMessages(Client& client);
  // One set message whose scene holds what `fill` puts there, besides the settings.
  template <class Fill>
  bool sendScene(Client& client, Fill fill);
  void failBatch();

  std::future<void> task_;
  mutable std::mutex leftLock_;
  DeletedList leftPaths_;  // under leftLock_
};

}  // namespace ms
