// The plug-in's sync session: the connector of the live sync with the document it attached, the
// renderer version facts that follow from it, the document's cache folder, and the per-session
// maps that the document conversion fills while it walks the document.
//
// A session is closed (connector null) or open. startSession opens a live session on success and
// leaves it closed on any failure; closeSession closes it. A .zva export parks the live session
// with SyncPassScope (beginPass/endPass) and runs its own session meanwhile.
//
// The cache folder is "<document folder>/<session tag>_zvc". closeSession deletes only the folder
// it computed itself and only when it is a direct child of the document's folder (paths compared
// after normalising, so "/a/b/" and "/a/b" are one folder).
//
// Thread: the host's main thread. While an export pass is active its worker owns the session; the
// main-thread entry points startSession and closeSession then refuse (false / nothing done). They
// check and do their work under the lock with which the pass raises and lowers its mark, so a
// pass never begins while they run. No lock guards the rest.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "analytics_value.h"
#include "base_document.h"
#include "host_filename.h"
#include "host_string.h"
#include "sync_connector.h"

namespace Zv {

class SyncPassScope;
class ZvLight;
class ZvLightGroup;

namespace conversion {
class ZvMaterial;
}

// An object the renderer holds as a mesh object, and the version stamp last sent for it.
struct SentObject {
  const void* object = nullptr;
  int32_t stamp = 0;
};

struct SyncSession {
  SyncSession();   // out of line: the map of records needs their complete type
  ~SyncSession();  // closes the session (destroySession)
  SyncSession(const SyncSession&) = delete;
  SyncSession& operator=(const SyncSession&) = delete;

  // Opens a live session for `document`: closes any previous one; a document never saved as a
  // "c4d" file only gets the question box (string 10002; on Yes a session tag and the host's save
  // command 12098) and false. Otherwise it takes the document's session tag (a new one is stored
  // and the document saved), creates the cache folder, attaches the document to the renderer and
  // records the installed version, the material version and the light format. A renderer result
  // other than 0 is reported (reportConnectError) and closes the session. True when the renderer
  // accepted the document. Writes "dcc_file_size" (whole kilobytes, when the file can be measured) and,
  // when the renderer already holds a document, "synchronizing_model" into `parameters`.
  // False without doing anything while an export pass is active.
  bool startSession(cinema::BaseDocument& document, std::unordered_map<std::string, std::string>& parameters);

  // Disconnects and destroys the connector, deletes the cache folder and clears the maps; the
  // version fields, the session tag and the statistics stay. Does nothing while an export pass is
  // active.
  void closeSession();

  // The sync after a model walk: handshake, data phase, disconnect. False (and reported) when
  // the handshake fails; false and reported as result 8 when the data phase fails.
  // Precondition: a session is open.
  bool syncModel();

  // A unique material name: a new UUID's text for V2 materials, "<name>[xxxx]" for V1.
  cinema::String makeMaterialName(const cinema::String& name) const;

  // Adds the camera-animation entity `name` with its properties to the connector.
  // Precondition: a session is open.
  void addCameraAnimationEntity(const std::u16string& name, double fps, int32_t width, int32_t height);

  bool passActive() const;

  std::string rendererVersion;
  SyncConnector* connector = nullptr;
  double unitFactor = 1.0;
  int64_t rendererVersionNumber = 0;
  uint8_t updateAvailable = 0;
  uint8_t lightsAsJson = 0;
  std::string clientId;
  cinema::BaseDocument* document = nullptr;
  // The identity (BaseDocument::GetSerial) of `document`, recorded with it: an address may be
  // reused by a later document, a serial never is. 0 before the first startSession.
  uint64_t documentSerial = 0;
  cinema::Filename documentFolder;
  cinema::Filename cacheFolder;
  cinema::String sessionTag;
  std::u16string documentPath;
  uint32_t materialVersion = 0;
  std::unordered_map<std::string, std::string> textureCache;    // file written → its owner and inputs (conversion/textures/texture_file_cache.h)
  // The material records of the last material export, by key string (UTF-8).
  std::unordered_map<std::string, std::unique_ptr<conversion::ZvMaterial>> materialMap;
  std::unordered_map<uint64_t, std::vector<cinema::String>> instancesByObject;
  std::unordered_map<uint64_t, SentObject> sentObjects;
  std::vector<std::u16string> sentSourceMeshes;  // ids of the instance-source meshes the last model sync sent, removed by the next
  // The light records of the light sync under way, in creation order, and its groups by id;
  // sendLights empties both.
  std::vector<std::shared_ptr<ZvLight>> lights;
  std::map<int32_t, std::shared_ptr<ZvLightGroup>> lightGroups;
  // Usage counters and lists ("mesh_number", "map_format", ...) that the syncs add to; reported
  // when the plug-in ends.
  AnalyticsProperties statistics;

 private:
  friend class SyncPassScope;

  void close();
  void clearMaps();
  // Creates the cache folder `<documentFolder>/<tag><suffix>` when needed and records it.
  void useCacheFolder(const char* suffix);

  // Raised by SyncPassScope before it parks anything, lowered after it restored everything.
  void setPassActive(bool active);

  mutable std::mutex passMutex_;
  bool passActive_ = false;  // guarded by passMutex_
};

// The one global session, created at plug-in start and destroyed at plug-in end.
SyncSession*& syncSession();

// closeSession, then release every member (the session stays usable as an empty one).
void destroySession(SyncSession& session);

}  // namespace Zv
