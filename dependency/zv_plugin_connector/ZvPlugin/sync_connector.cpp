/*
 * Plain functions here turn the host's raw pointers and numbers into owned strings and arrays,
 * then pass them to the engine or the mesh adapter of one SyncConnector. The mode fixed at
 * construction picks a matching engine and adapter, so the fill calls look the same in both modes.
 * Geometry, materials, properties, lights and cameras gather in that connector, while the renderer
 * link, the local socket and the module's sync mode are shared by the whole process. beginSync
 * settles which form of the data the renderer takes, and sendScene relies on that choice.
 */
#include "sync_connector.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <spdlog/spdlog.h>

#include "util/client_id.h"
#include "link/local_socket_client.h"
#include "util/log_setup.h"
#include "channel/notifications.h"
#include "os/clock.h"
#include "os/known_folders.h"
#include "package/package_writer.h"
#include "util/plugin_info.h"
#include "link/renderer_link.h"
#include "link/renderer_mappings.h"
#include "util/result_codes.h"
#include "scene_sync/scene_sync_adapter.h"
#include "scene_sync/zv_scene_sync.h"
#include "util/string_utils.h"
#include "transport/scene_sync_sender.h"
#include "util/version_utils.h"
#include "util/zv_constants.h"
#include "engine/zv_material.h"

namespace Zv {
namespace {

// The command sent in the handshake fixes the data that must follow: 7 goes with syncRaw, 11 with
// syncRawWithPaths.
constexpr int32_t syncCommand = 7;
constexpr int32_t syncWithPathsCommand = 11;
constexpr std::chrono::milliseconds retryPause{3000};

// Building a u16string from a null pointer is undefined, so null becomes the empty text here. A
// null key and an empty key therefore address the same map entry.
std::u16string text(const char16_t* value) { return value ? std::u16string(value) : std::u16string(); }

// `values` must point at as many floats as Matrix4 holds. They are copied, so the host may reuse
// its buffer after the call.
Matrix4 matrixFrom(const float* values) {
  Matrix4 matrix{};
  std::copy(values, values + matrix.size(), matrix.begin());
  return matrix;
}

// Renderers from 2.4 on take the sync command with instance paths; an unreadable version does too.
bool installedRendererTakesPaths() { return isVersionAtLeast(readInstallerVersion(), u"2.4"); }

// Null both when no material has this name and when the one found is of another type, because
// dynamic_cast of a null pointer is null too. The setters below test for that one result. The
// pointer carries no ownership, so use it at once.
ZvMaterial* connectorMaterial(SyncConnector* connector, const char16_t* name) {
  const auto material = connector->engine.bundle().getMaterial(connectorMaterialName(text(name)));
  return dynamic_cast<ZvMaterial*>(material.get());
}

// The bag a property target names; null when the target or its key does not exist.
ZvEntity* targetBag(SyncConnector* connector, int32_t target, const char16_t* key) {
  // Only targets 1, 2 and 4 look at `key`; the other valid targets have a single bag each. The
  // lookup uses find rather than operator[], so setting a property on an unknown key never creates
  // an entry.
  ZvSync& engine = connector->engine;
  const auto entry = [&](auto& map) -> ZvEntity* {
    const auto it = map.find(text(key));
    return it == map.end() ? nullptr : static_cast<ZvEntity*>(it->second.get());
  };
  switch (target) {
    case targetScene: return &engine.sceneEntity;
    case targetLight: return entry(engine.lightEntities);
    case targetOther: return entry(engine.otherEntities);
    case targetHeader: return &engine.headerBag;
    case targetCameraAnimation: return entry(engine.cameraAnimations);
    case targetSpare: return &engine.spareEntity;
    default: return nullptr;
  }
}

// The camera animation a key-frame call names; null unless the target is 4 and it exists.
ZvAnimationEntity* keyFrameAnimation(SyncConnector* connector, int32_t target, const char16_t* animation) {
  if (!connector || target != targetCameraAnimation) return nullptr;
  const auto it = connector->engine.cameraAnimations.find(text(animation));
  return it == connector->engine.cameraAnimations.end() ? nullptr : it->second.get();
}

// With three frames, indexes 0 to 2 are accepted. The -1 that addKeyFrame returns on failure is
// refused here, so a caller may pass it on unchecked. Don't keep the pointer across addKeyFrame,
// which may move the frames.
ZvAnimationKeyFrame* keyFrame(SyncConnector* connector, int32_t target, const char16_t* animation, int32_t index) {
  ZvAnimationEntity* entity = keyFrameAnimation(connector, target, animation);
  if (!entity || index < 0) return nullptr;
  auto& frames = entity->keyFrames;
  return static_cast<size_t>(index) < frames.size() ? &frames[static_cast<size_t>(index)] : nullptr;
}

// Copies `value` and its NUL when the buffer is large enough; the size a buffer needs.
template <typename Char>
uint32_t copyOut(std::basic_string_view<Char> value, Char* buffer, uint32_t size) {
  // A text of 5 characters needs 6: a buffer of 5 stays untouched and 6 is returned. Passing a
  // null buffer is thus a way to ask for the size first.
  const auto needed = static_cast<uint32_t>(value.size() + 1);
  if (buffer && size >= needed) {
    std::copy(value.begin(), value.end(), buffer);
    buffer[value.size()] = Char{};
  }
  return needed;
}

// Each connector copies this value when it is constructed, so loadSyncMode has to run before the
// first createConnector; a later change doesn't reach existing connectors.
int32_t& moduleSyncMode() {
  static int32_t mode = rawSyncMode;
  return mode;
}

std::unique_ptr<ZvSync> makeEngine(int32_t mode) {
  if (mode == sceneSyncMode) return std::make_unique<ZvSceneSync>(ms::sceneSyncSender());
  return std::make_unique<ZvSync>();
}

std::unique_ptr<MaxAdapter> makeAdapter(ZvSync& engine, int32_t mode) {
  // The static_cast is unchecked. It holds only because the constructor passes the same mode to
  // makeEngine and makeAdapter, so keep the two conditions identical.
  if (mode == sceneSyncMode) return std::make_unique<SceneSyncAdapter>(static_cast<ZvSceneSync&>(engine));
  return std::make_unique<MaxAdapter>(engine);
}

// The name the renderer and the scene server know the document by in `mode`.
std::u16string modeName(int32_t mode, const char16_t* name) {
  // In mode 1 "a.max" becomes "a.max[M_Realtime]". setSceneName and openRenderer both build their
  // names here, which keeps the suffix the same on both sides.
  return mode == sceneSyncMode ? text(name) + u"[M_Realtime]" : text(name);
}

}  // namespace

int32_t syncMode() { return moduleSyncMode(); }

std::string loadSyncMode() {
  const std::string value = zv::os::environmentValue(syncModeVariable);
  // The mode is set before the value is judged, so a refused text such as "2" or "01" has already
  // selected mode 0 when the message is built.
  moduleSyncMode() = value == "1" ? sceneSyncMode : rawSyncMode;
  if (value.empty() || value == "0" || value == "1") return {};
  const std::string message = std::string(syncModeVariable) + "=" + value +
                              " refused: 0 (the raw channel) or 1 (the scene protocol); sync mode 0 is used";
  spdlog::error("{}", message);
  return message;
}

// The initialisers depend on the members' declaration order in the header: `engine` binds to the
// object `ownedEngine` holds, and the adapter is then built on `engine`. Destruction runs
// backwards, so the adapter goes before the engine it refers to.
SyncConnector::SyncConnector(int32_t syncMode)
    : mode(syncMode),
      ownedEngine(makeEngine(syncMode)),
      engine(*ownedEngine),
      ownedAdapter(makeAdapter(engine, syncMode)),
      adapter(*ownedAdapter) {
  // The engine is given the address of a member, which stays valid because the connector can't be
  // copied or moved.
  engine.setSender(&sender);
}

// The log is set up first, so that messages from the constructors have somewhere to go. The caller
// owns the result and ends it with destroyConnector.
SyncConnector* createConnector() {
  setUpLog();
  return new SyncConnector;
}

// A null connector is accepted, since deleting null does nothing.
void destroyConnector(SyncConnector* connector) { delete connector; }

void setSceneName(SyncConnector* connector, const char16_t* name) {
  connector->engine.setName(modeName(connector->mode, name));
  // The link gets the plain name, without the suffix the engine's name has in mode 1. The link is
  // shared, so the last connector to set a name wins.
  rendererLink().sceneName = text(name);
}

// The converted UTF-8 text selects a different overload, so this doesn't call itself.
void setPluginInfo(const char16_t* info) { setPluginInfo(wstringToUtf8(info)); }

int32_t openRenderer(const char16_t* documentPath) {
  RendererLink& link = rendererLink();
  // beginSync in mode 1 asks for the render state under this very name, so openRenderer must have
  // run before it.
  link.pluginFile = modeName(syncMode(), documentPath);
  // Both attempts wait within the same limits, so the retry never lengthens the user's wait.
  ConnectDeadlines deadlines;
  const int32_t result = link.connect(deadlines);
  // Only this one code leads to a second attempt; success and the other failures return at once.
  if (result != resultUnknownError) return result;
  // This blocks the calling thread for the whole pause.
  zv::os::clock().sleepFor(retryPause);
  return link.connect(deadlines);
}

int32_t readRendererStatus(uint8_t* cancelFlag) {
  RendererLink& link = rendererLink();
  // The second argument says whether the flag is being collected. A poll with a null pointer
  // leaves a pending cancel in place for a later call that does take it.
  readStatus(link, cancelFlag != nullptr);
  if (cancelFlag) *cancelFlag = static_cast<uint8_t>(link.cancelFlag);
  return link.status;
}

int32_t beginSync(SyncConnector* connector) {
  // This branch leaves sendWithPaths alone, so with its initial value of true sendScene calls
  // syncRawWithPaths in mode 1.
  if (connector->mode == sceneSyncMode) {
    return ms::sceneSyncSender().waitRenderState(toUtf8(rendererLink().pluginFile), renderStateCodes());
  }
  // The version is read again for each sync, and the answer is stored before the handshake.
  // Version 2.3 gives false and command 7; 2.4 gives true and command 11.
  connector->sendWithPaths = installedRendererTakesPaths();
  return handshake(connector->engine, connector->sendWithPaths ? syncWithPathsCommand : syncCommand);
}

// Uses the stored choice instead of reading the version again: an installation that changes
// between handshake and data would otherwise make the two disagree. includeUnusedMaterials is read
// only now, so it may be set up to this call.
bool sendScene(SyncConnector* connector) {
  ZvSync& engine = connector->engine;
  return connector->sendWithPaths ? engine.syncRawWithPaths(connector->includeUnusedMaterials)
                                  : engine.syncRaw(connector->includeUnusedMaterials);
}

void disconnect(SyncConnector* connector) {
  // The socket is one per process. Without this check, a connector that isn't connected would
  // close a connection another one is using. It also makes a second disconnect do nothing.
  if (!connector->engine.connected) return;
  LocalSocketClient::instance().close();
  connector->engine.connected = false;
}

bool isConnected(const SyncConnector* connector) { return connector->engine.connected; }

void setIncludeUnusedMaterials(SyncConnector* connector, bool include) { connector->includeUnusedMaterials = include; }

void setMaterialVersion(SyncConnector* connector, int32_t version) { connector->engine.materialVersion = version; }

// The first call in the process may read the registry and create the id file; later calls copy the
// id already held.
uint32_t getClientId(char* buffer, uint32_t size) {
  return copyOut(std::string_view(connectorClientId()), buffer, size);
}

uint32_t getInstalledVersion(char16_t* buffer, uint32_t size) {
  // The local string has to outlive the view passed to copyOut. Since the version is read on each
  // call, a size asked for earlier may have become too small, so compare the returned size with
  // the buffer again.
  const std::u16string version = readInstallerVersion();
  return copyOut(std::u16string_view(version), buffer, size);
}

// The engine argument picks the overload that does the work. The send functions below that share a
// name with their callee rely on the same overload resolution.
bool exportPackage(SyncConnector* connector, const char16_t* targetPath) {
  return exportPackage(connector->engine, text(targetPath));
}

// Opens the object that following addMeshData calls fill; those calls and finishObject name no
// object, so the order begin, add, finish matters.
void beginObjectFlagged(SyncConnector* connector, const char16_t* objectName, const float* matrix,
                        const char16_t* instanceName, bool flag) {
  connector->adapter.beginNamedObject(text(objectName), matrixFrom(matrix), text(instanceName), flag);
}

void addMeshData(SyncConnector* connector, const char16_t* key, uint32_t triangleCount, const float* positions,
                 const float* normals, const float* uvs, int32_t coordOrder) {
  // The cast checks nothing, so `coordOrder` must already be one of CoordOrder's values.
  connector->adapter.addMesh(text(key), triangleCount, positions, normals, uvs, static_cast<CoordOrder>(coordOrder));
}

void addInstance(SyncConnector* connector, const char16_t* sourceName, const char16_t* targetName,
                 const float* matrix, const char16_t* instanceName, bool) {
  connector->adapter.copyObjectInstances(text(sourceName), text(targetName), matrixFrom(matrix), text(instanceName));
}

void removeObject(SyncConnector* connector, const char16_t* name) { connector->adapter.removeObject(text(name)); }

void finishObject(SyncConnector* connector) { connector->adapter.finishObject(); }

void setMaterialXml(SyncConnector* connector, const char16_t* name, const char16_t* xml) {
  // Looked up under the stored form, where "wood/oak" is "wood@oak"; addMaterial below receives
  // the name as the host wrote it. An existing Material keeps its place and only its XML is
  // replaced, and a material of another type is left as it is.
  const auto material = connector->engine.bundle().getMaterial(connectorMaterialName(text(name)));
  if (!material) {
    connector->engine.addMaterial(text(name), text(xml));
  } else if (auto* raw = dynamic_cast<Material*>(material.get())) {
    raw->setXml(text(xml));
  }
}

// Has to come before the type and property setters for this name, which do nothing while the
// material is absent.
void addMaterialV2(SyncConnector* connector, const char16_t* name) {
  connector->engine.bundle().addZvMaterial(connectorMaterialName(text(name)));
}

void clearMaterialProperties(SyncConnector* connector, const char16_t* name) {
  if (auto* material = connectorMaterial(connector, name)) material->clear();
}

void setMaterialType(SyncConnector* connector, const char16_t* name, int32_t type) {
  if (auto* material = connectorMaterial(connector, name)) material->setTypeIndex(type);
}

void setMaterialIntProperty(SyncConnector* connector, const char16_t* name, const char16_t* property, int32_t value) {
  if (auto* material = connectorMaterial(connector, name)) material->setInt(text(property), value);
}

void setMaterialFloatProperty(SyncConnector* connector, const char16_t* name, const char16_t* property, float value) {
  if (auto* material = connectorMaterial(connector, name)) material->setFloat(text(property), value);
}

void setMaterialStringProperty(SyncConnector* connector, const char16_t* name, const char16_t* property,
                               const char16_t* value) {
  const std::u16string units = text(value);
  // The length counts the closing NUL: "oak" is passed as 4 units, and a null value as 1.
  if (auto* material = connectorMaterial(connector, name)) material->setString(text(property), units.c_str(), units.size() + 1);
}

void setIntProperty(SyncConnector* connector, int32_t target, const char16_t* key, const char16_t* name, int32_t value) {
  if (auto* bag = targetBag(connector, target, key)) bag->setInt(text(name), value);
}

void setFloatProperty(SyncConnector* connector, int32_t target, const char16_t* key, const char16_t* name, float value) {
  if (auto* bag = targetBag(connector, target, key)) bag->setFloat(text(name), value);
}

void setFloatArrayProperty(SyncConnector* connector, int32_t target, const char16_t* key, const char16_t* name,
                           const float* values, uint64_t count) {
  if (auto* bag = targetBag(connector, target, key)) bag->setFloatArray(text(name), values, count);
}

void setStringProperty(SyncConnector* connector, int32_t target, const char16_t* key, const char16_t* name,
                       const char16_t* value) {
  const std::u16string units = text(value);
  if (auto* bag = targetBag(connector, target, key)) bag->setString(text(name), units.c_str(), units.size() + 1);
}

// Adding a name that already exists replaces its entity with an empty one, so set the properties
// with target 1 after this call.
void addLightEntity(SyncConnector* connector, const char16_t* name) {
  connector->engine.lightEntities[text(name)] = std::make_unique<ZvModelEntity>();
}

void clearLightEntities(SyncConnector* connector) { connector->engine.lightEntities.clear(); }

// Setting the same id again overwrites its name. Groups live in a map of their own, so clearing
// the light entities leaves them alone.
void setLightGroup(SyncConnector* connector, const char16_t* id, const char16_t* name) {
  connector->engine.lightGroups[text(id)] = text(name);
}

void clearLightGroups(SyncConnector* connector) { connector->engine.lightGroups.clear(); }

void sendLightsJson(SyncConnector* connector) { sendLightsJson(connector->engine); }

// The connector isn't touched: both texts come from the arguments, not from the lights gathered in
// the engine.
void sendLightsXml(SyncConnector*, const char16_t* documentPath, const char16_t* lightsXml) {
  sendLightsXml(text(documentPath), text(lightsXml));
}

void addSceneItem(SyncConnector* connector, const char16_t* id, const char16_t* name, const float* values,
                  float fieldOfView) {
  SceneItem item{text(id), text(name), {}, fieldOfView};
  // The item's own array sets how many floats are read, so `values` must supply that many. The
  // item is only queued here; sendSceneItems sends.
  std::copy(values, values + item.values.size(), item.values.begin());
  connector->engine.queueSceneItem(std::move(item));
}

void sendSceneItems(SyncConnector* connector, const char16_t* sceneName) {
  sendSceneItems(connector->engine, text(sceneName));
}

void sendCamera(SyncConnector* connector, const float* values, float fieldOfView) {
  // Nine floats are read from `values`, whatever the field of view is.
  std::array<float, 9> camera{};
  std::copy(values, values + camera.size(), camera.begin());
  sendCamera(connector->engine, camera, fieldOfView);
}

void addCameraAnimation(SyncConnector* connector, const char16_t* name) {
  if (!connector) return;
  const std::u16string animationName = text(name);
  auto animation = std::make_unique<ZvAnimationEntity>();
  animation->setString(u"Name", animationName.c_str(), animationName.size() + 1);
  // An animation of the same name is replaced together with its key frames, so indexes handed out
  // for it no longer apply.
  connector->engine.cameraAnimations[animationName] = std::move(animation);
}

int32_t addKeyFrame(SyncConnector* connector, int32_t target, const char16_t* animation, double time) {
  ZvAnimationEntity* entity = keyFrameAnimation(connector, target, animation);
  if (!entity) return -1;
  auto& frames = entity->keyFrames;
  // Frames are appended in call order, neither sorted nor merged by time: a third call returns 2
  // even if its time is the earliest or a repeat.
  frames.emplace_back(time);
  return static_cast<int32_t>(frames.size() - 1);
}

void setKeyFrameValue(SyncConnector* connector, int32_t target, const char16_t* animation, const char16_t* property,
                      int32_t index, const double* values) {
  setKeyFrameVector(connector, target, animation, property, index, values, 1);
}

void setKeyFrameVector(SyncConnector* connector, int32_t target, const char16_t* animation, const char16_t* property,
                       int32_t index, const double* values, uint64_t components) {
  // Each component takes 5 doubles, so `values` must hold 5 for setKeyFrameValue and 15 for a
  // vector of 3 components. They are stored together as one array property.
  if (auto* frame = keyFrame(connector, target, animation, index)) frame->setDoubleArray(text(property), values, 5 * components);
}

void sendCameraAnimations(SyncConnector* connector) {
  if (connector) sendCameraAnimations(connector->engine);
}

}  // namespace Zv
