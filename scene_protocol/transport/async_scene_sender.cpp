/*
 * Runs one batch at a time on a background task, from preparing the pending lists to clearing
 * them. startSend joins the previous task and launches sendPendingLists, which wraps runBatch so
 * that an exception ends in failBatch. runBatch lets the callbacks fill the lists, prepares the
 * entities, and has sendMessages post everything between two fences through one client. The lists
 * and the message counter have no lock and rely on batches never overlapping; only the left paths
 * are guarded by a mutex.
 */
#include "transport/async_scene_sender.h"

#include "entities/transform.h"
#include "transport/client.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace ms {
namespace {

void call(const SceneExporter::Callback& callback) {
  if (callback) callback();
}

// The sort key of the batch; entities that are no transforms have none and count as 0.
std::int32_t orderOf(const EntityPtr& entity) {
  const auto* transform = dynamic_cast<const Transform*>(entity.get());
  return transform != nullptr ? transform->order : 0;
}

// Ids are assigned in the list's pending order, before sorting. The stable sort keeps entities of
// equal order as they were: orders 2, 0, 1, 0 become 0, 0, 1, 2 with the two zeros in their first
// sequence.
void prepare(SceneExporter& exporter, SceneExporter::EntityList& entities) {
  for (const EntityPtr& entity : entities) entity->setupDataFlags();
  exporter.assignEntityIds(entities);
  std::stable_sort(entities.begin(), entities.end(),
                   [](const EntityPtr& a, const EntityPtr& b) { return orderOf(a) < orderOf(b); });
}

// The steady clock never runs backwards but has no fixed relation to the date, so only differences
// between these values mean anything.
std::int64_t monotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::int32_t randomSessionId() {
  std::random_device device;
  std::mt19937 generator(device());
  return drawSessionId(generator);
}

// Drawn ids are never negative, so -1 cannot collide with one. Inside the initialiser, sessionId
// names the parameter, not the member.
AsyncSceneSender::AsyncSceneSender(std::int32_t sessionId)
    : sessionId(sessionId == -1 ? randomSessionId() : sessionId) {}

AsyncSceneSender::~AsyncSceneSender() { wait(); }

void AsyncSceneSender::leavePaths(const std::vector<Identifier>& paths) {
  const std::lock_guard guard(leftLock_);
  for (const Identifier& identifier : paths)
    if (entityIds.holds(identifier.path)) leftPaths_.append(identifier);
}

std::vector<Identifier> AsyncSceneSender::leftPaths() const {
  const std::lock_guard guard(leftLock_);
  return leftPaths_.list();
}

void AsyncSceneSender::dropLeftPaths(const std::vector<Identifier>& paths) {
  const std::lock_guard guard(leftLock_);
  for (const Identifier& identifier : paths) leftPaths_.remove(identifier.path);
}

bool AsyncSceneSender::isSending() const {
  // valid() comes first because waiting on an empty future is undefined; the zero timeout only
  // polls.
  return task_.valid() && task_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void AsyncSceneSender::wait() {
  if (!task_.valid()) return;
  try {
    // get() rather than the future's own wait(): it also releases the task's state, so valid()
    // turns false and a second call returns at once.
    task_.get();
  } catch (...) {
    // The batch has already reported its failure through its callbacks.
  }
}

void AsyncSceneSender::startSend() {
  wait();
  // The async policy forces a separate thread. A deferred task would not start until get() and
  // would look unfinished to isSending.
  task_ = std::async(std::launch::async, [this] { sendPendingLists(); });
}

void AsyncSceneSender::stamp(Message& message, std::int32_t messageId) const {
  message.sessionId = sessionId;
  message.messageId = messageId;
  message.timestamp = monotonicNanoseconds();
}

FenceMessage AsyncSceneSender::beginFence(std::int32_t messageId, const std::string& scene, bool flag) const {
  FenceMessage begin;
  stamp(begin, messageId);
  begin.type = FenceMessage::kBegin;
  begin.tag = serverSettings.tag;
  begin.sceneName = scene;
  begin.flag = flag;
  return begin;
}

void AsyncSceneSender::sendPendingLists() {
  try {
    runBatch();
  } catch (...) {
    failBatch();
  }
}

void AsyncSceneSender::failBatch() {
  // The callbacks get their say even so; one that throws again must not keep the lists filled.
  for (const Callback* callback : {&onError, &onComplete}) {
    // Each callback has its own try, so onComplete still runs when onError throws. An exception
    // from onSuccess or onComplete in runBatch also leads here, so onError can follow onSuccess
    // within one batch.
    try {
      call(*callback);
    } catch (...) {
    }
  }
  clear();
}

bool AsyncSceneSender::nothingPending() const {
  return assets.empty() && singleAssets.empty() && materials.empty() && transforms.empty() && geometries.empty() &&
         trailingAssets.empty() && instanceInfos.empty() && extraEntities.empty() && deletedEntities.empty() &&
         deletedSecond.empty() && deletedThird.empty();
}

void AsyncSceneSender::runBatch() {
  call(onPrepare);
  // Tested after onPrepare, which may fill the lists. Returning here skips clear(), so
  // propertyInfos on their own stay pending.
  if (nothingPending()) return;
  call(onBeforeSend);
  // Preparation follows onBeforeSend, so entities added by that callback also get flags, ids and
  // their place in the order.
  prepare(*this, transforms);
  prepare(*this, geometries);
  prepare(*this, extraEntities);
  Client client(serverSettings);
  const bool sent = sendMessages(client);
  // Ids are forgotten only once the end fence has gone through; after a failure they are kept,
  // although the lists are cleared.
  if (sent) forgetDeletedIds();
  call(sent ? onSuccess : onError);
  call(onComplete);
  clear();
}

template <class Fill>
bool AsyncSceneSender::sendScene(Client& client, Fill fill) {
  SetMessage message;
  // The counter advances before posting, so a failed message uses up its number too.
  stamp(message, messageCounter++);
  message.scene->settings = settings;
  fill(*message.scene);
  return client.sendSet(message);
}

bool AsyncSceneSender::sendMessages(Client& client) {
  if (!client.sendFence(beginFence(messageCounter++, sceneName, fenceFlag))) return false;

  // An empty list short-circuits before sendScene and takes no message number. With two
  // singleAssets alone and the counter at 7, the begin fence is 7, the sets 8 and 9, the end fence
  // 10.
  if (!assets.empty() && !sendScene(client, [&](Scene& s) { s.assets = assets; })) return false;
  for (const auto& asset : singleAssets)
    if (!sendScene(client, [&](Scene& s) { s.assets = {asset}; })) return false;
  if (!propertyInfos.empty() && !sendScene(client, [&](Scene& s) { s.propertyInfos = propertyInfos; })) return false;
  if (!geometries.empty() && !sendScene(client, [&](Scene& s) { s.entities = geometries; })) return false;
  // Either list is enough to send the message; the other then travels empty.
  if ((!materials.empty() || !transforms.empty()) && !sendScene(client, [&](Scene& s) {
        s.assets = materials;
        s.entities = transforms;
      }))
    return false;
  for (const auto& entity : extraEntities)
    if (!sendScene(client, [&](Scene& s) { s.extraEntities = {entity}; })) return false;
  if (!instanceInfos.empty() && !sendScene(client, [&](Scene& s) { s.instanceInfos = instanceInfos; })) return false;
  if (!trailingAssets.empty() && !sendScene(client, [&](Scene& s) { s.assets = trailingAssets; })) return false;

  if (!deletedEntities.empty() || !deletedSecond.empty() || !deletedThird.empty()) {
    DeleteMessage deletion;
    stamp(deletion, messageCounter++);
    deletion.entities = deletedEntities;
    deletion.secondList = deletedSecond;
    deletion.thirdList = deletedThird;
    if (!client.sendDelete(deletion)) return false;
  }

  // Reached only when every earlier request succeeded. It carries just the header and its type,
  // without tag or scene name.
  FenceMessage end;
  stamp(end, messageCounter++);
  end.type = FenceMessage::kEnd;
  return client.sendFence(end);
}

}  // namespace ms
