// SyncPassScope: parks the live sync session while a .zva export runs its own session on the
// same global, and restores it when the scope ends.
//
// The export session gets its own cache folder ("<folder>/<tag>_export_zvc", or a new folder in
// the user's temporary folder for a document that was never saved) and its own
// document path and tag for the exported document, so ending the pass never deletes the live
// session's cache. The live connector is neither closed nor destroyed: it is only out of reach
// while the export runs. The pass never writes into the document: it uses the document's stored
// tag when that is plain, else a temporary one.
//
// The session's "pass active" mark is raised before anything is parked and lowered after
// everything is restored, so the main thread's startSession and closeSession, which check it
// under the same lock, never touch a field the pass is moving.
//
// Thread: the export's worker thread, while the main thread waits on it. One pass at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "session/sync_session.h"

namespace Zv {

class SyncPassScope {
 public:
  // beginPass: parks the live session and opens the export session for `document`.
  SyncPassScope(SyncSession& session, cinema::BaseDocument& document);
  // endPass: closes the export session (its connector and cache folder) and restores the live one.
  ~SyncPassScope();
  SyncPassScope(const SyncPassScope&) = delete;
  SyncPassScope& operator=(const SyncPassScope&) = delete;

 private:
  void park();
  void restore();
  void swapMaps();
  void openSession(cinema::BaseDocument& document);

  SyncSession& session_;
  cinema::Filename temporaryCache_;  // the cache folder of an unsaved document, removed at the end
  SyncConnector* connector_ = nullptr;
  double unitFactor_ = 1.0;
  uint32_t materialVersion_ = 0;
  cinema::BaseDocument* document_ = nullptr;
  cinema::Filename documentFolder_;
  cinema::Filename cacheFolder_;
  cinema::String sessionTag_;
  std::u16string documentPath_;
  std::unordered_map<std::string, std::string> textureCache_;
  std::unordered_map<std::string, std::unique_ptr<conversion::ZvMaterial>> materialMap_;
  std::unordered_map<uint64_t, std::vector<cinema::String>> instancesByObject_;
  std::unordered_map<uint64_t, SentObject> sentObjects_;
  std::vector<std::u16string> sentSourceMeshes_;
  std::vector<std::shared_ptr<ZvLight>> lights_;
  std::map<int32_t, std::shared_ptr<ZvLightGroup>> lightGroups_;
};

}  // namespace Zv
