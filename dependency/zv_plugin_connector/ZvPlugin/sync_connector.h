// SyncConnector: the one flat handle through which the plug-in drives the connector. Strings
// cross it as NUL-terminated UTF-16 texts; matrices as 16 floats; other arrays as pointers read
// for the stated number of elements. Operations that find nothing to act on (a material or an
// entity key that is not there, a property target outside 0 to 5) do nothing. Material names
// are stored with every "/" replaced by "@", and looked up the same way.
//
// A model sync runs: openRenderer, setSceneName, the settings, the fill, beginSync, (when it
// returned 0) sendScene, disconnect.
//
// Thread: the host's main thread, except where a function says otherwise; no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/max_adapter.h"
#include "channel/raw_channel.h"
#include "engine/zv_sync.h"

namespace Zv {

// Sync modes. The shipped plug-in always runs 0 (the raw channel); 1 sends scene-protocol
// batches to the renderer's scene server (scene_sync/zv_scene_sync.h).
inline constexpr int32_t rawSyncMode = 0;
inline constexpr int32_t sceneSyncMode = 1;
inline constexpr const char* syncModeVariable = "ZV_SYNC_MODE";

// The module's sync mode: 0 unless `loadSyncMode` read 1.
int32_t syncMode();
// Once, when the module starts: the sync mode from ZV_SYNC_MODE ("0" or "1"; unset or empty
// gives 0). Any other value is refused: the mode becomes 0 and the result is a message naming the
// setting, which is also logged; empty otherwise.
std::string loadSyncMode();

struct SyncConnector {
  // The engine and adapter of `mode`: the scene protocol's for sceneSyncMode (sending through
  // the process-wide ms::sceneSyncSender), the raw channel's for any other.
  explicit SyncConnector(int32_t mode = syncMode());
  SyncConnector(const SyncConnector&) = delete;
  SyncConnector& operator=(const SyncConnector&) = delete;

  const int32_t mode;
  std::unique_ptr<ZvSync> ownedEngine;
  ZvSync& engine;
  RawChannelSender sender;
  std::unique_ptr<MaxAdapter> ownedAdapter;
  MaxAdapter& adapter;
  bool includeUnusedMaterials = false;
  // Decided by beginSync from the installed version, so the data phase matches the handshake.
  bool sendWithPaths = true;
};

// Property targets of the engine's bags.
enum PropertyTarget : int32_t {
  targetScene = 0,
  targetLight = 1,
  targetOther = 2,
  targetHeader = 3,
  targetCameraAnimation = 4,
  targetSpare = 5,
};

// Lifecycle, renderer and sync.
SyncConnector* createConnector();  // sets up the log on first use
void destroyConnector(SyncConnector* connector);
// In sync mode 1 the engine's name (the header bag's model file path) ends with "[M_Realtime]".
void setSceneName(SyncConnector* connector, const char16_t* name);
void setPluginInfo(const char16_t* text);
// Attaches the document to the renderer, starting it when needed; a result code. A result of 7
// is retried once after 3 seconds, within the limits the first attempt started (ConnectDeadlines
// in renderer_link.h), so a failing attach returns within the ready and attach time-outs plus
// that pause. In sync mode 1 the renderer is given the path with "[M_Realtime]" appended, the
// name under which the scene server's render state is asked for.
int32_t openRenderer(const char16_t* documentPath);
// The renderer's status (0 when it does not run). With a pointer, its cancel flag is stored
// there and cleared in the renderer's status.
int32_t readRendererStatus(uint8_t* cancelFlag);
// Mode 0: the handshake on the raw channel. Mode 1: the render state of the scene server
// (ms::SceneSyncSender::waitRenderState), codes 9 and 10 included.
int32_t beginSync(SyncConnector* connector);
// The sync cycle over the open connection; false when the data phase failed.
bool sendScene(SyncConnector* connector);
void disconnect(SyncConnector* connector);
bool isConnected(const SyncConnector* connector);
void setIncludeUnusedMaterials(SyncConnector* connector, bool include);
void setMaterialVersion(SyncConnector* connector, int32_t version);
// Both return the text's length plus one (bytes, resp. UTF-16 units) and copy the text and its
// NUL only into a buffer at least that large. Any thread.
uint32_t getClientId(char* buffer, uint32_t size);
uint32_t getInstalledVersion(char16_t* buffer, uint32_t size);
bool exportPackage(SyncConnector* connector, const char16_t* targetPath);

// Geometry, through the mesh adapter.
void beginObjectFlagged(SyncConnector* connector, const char16_t* objectName, const float* matrix,
                        const char16_t* instanceName, bool flag);
void addMeshData(SyncConnector* connector, const char16_t* key, uint32_t triangleCount, const float* positions,
                 const float* normals, const float* uvs, int32_t coordOrder);
void addInstance(SyncConnector* connector, const char16_t* sourceName, const char16_t* targetName,
                 const float* matrix, const char16_t* instanceName, bool flag);
void removeObject(SyncConnector* connector, const char16_t* name);
void finishObject(SyncConnector* connector);

// Materials.
void setMaterialXml(SyncConnector* connector, const char16_t* name, const char16_t* xml);
void addMaterialV2(SyncConnector* connector, const char16_t* name);
void clearMaterialProperties(SyncConnector* connector, const char16_t* name);
void setMaterialType(SyncConnector* connector, const char16_t* name, int32_t type);
void setMaterialIntProperty(SyncConnector* connector, const char16_t* name, const char16_t* property, int32_t value);
void setMaterialFloatProperty(SyncConnector* connector, const char16_t* name, const char16_t* property, float value);
void setMaterialStringProperty(SyncConnector* connector, const char16_t* name, const char16_t* property,
                               const char16_t* text);

// Properties of the engine's bags, by target.
void setIntProperty(SyncConnector* connector, int32_t target, const char16_t* key, const char16_t* name, int32_t value);
void setFloatProperty(SyncConnector* connector, int32_t target, const char16_t* key, const char16_t* name, float value);
void setFloatArrayProperty(SyncConnector* connector, int32_t target, const char16_t* key, const char16_t* name,
                           const float* values, uint64_t count);
void setStringProperty(SyncConnector* connector, int32_t target, const char16_t* key, const char16_t* name,
                       const char16_t* text);

// Lights, scene cameras, the view camera and camera animation.
void addLightEntity(SyncConnector* connector, const char16_t* name);
void clearLightEntities(SyncConnector* connector);
void setLightGroup(SyncConnector* connector, const char16_t* id, const char16_t* name);
void clearLightGroups(SyncConnector* connector);
void sendLightsJson(SyncConnector* connector);
void sendLightsXml(SyncConnector* connector, const char16_t* documentPath, const char16_t* lightsXml);
void addSceneItem(SyncConnector* connector, const char16_t* id, const char16_t* name, const float* values,
                  float fieldOfView);
void sendSceneItems(SyncConnector* connector, const char16_t* sceneName);
void sendCamera(SyncConnector* connector, const float* values, float fieldOfView);
void addCameraAnimation(SyncConnector* connector, const char16_t* name);
// The new key frame's index, or -1 when the target is not 4 or the animation does not exist.
int32_t addKeyFrame(SyncConnector* connector, int32_t target, const char16_t* animation, double time);
void setKeyFrameValue(SyncConnector* connector, int32_t target, const char16_t* animation, const char16_t* property,
                      int32_t index, const double* values);
void setKeyFrameVector(SyncConnector* connector, int32_t target, const char16_t* animation, const char16_t* property,
                       int32_t index, const double* values, uint64_t components);
void sendCameraAnimations(SyncConnector* connector);

}  // namespace Zv
