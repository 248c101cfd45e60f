#include "session/sync_pass_scope.h"

#include <utility>

#include "conversion/materials/material_record.h"
#include "host_file_ops.h"
#include "host_text.h"
#include "os/known_folders.h"
#include "session/session_tag.h"

namespace Zv {

SyncPassScope::SyncPassScope(SyncSession& session, cinema::BaseDocument& document) : session_(session) {
  session_.setPassActive(true);  // first: from here on the main thread keeps its hands off
  park();
  openSession(document);
}

SyncPassScope::~SyncPassScope() {
  session_.close();
  if (temporaryCache_.IsPopulated()) cinema::GeFKill(temporaryCache_, true);
  restore();
  session_.setPassActive(false);  // last: the main thread sees the live session whole again
}

void SyncPassScope::park() {
  connector_ = std::exchange(session_.connector, nullptr);
  unitFactor_ = session_.unitFactor;
  materialVersion_ = session_.materialVersion;
  document_ = session_.document;
  documentFolder_ = session_.documentFolder;
  cacheFolder_ = std::exchange(session_.cacheFolder, cinema::Filename());
  sessionTag_ = session_.sessionTag;
  documentPath_ = session_.documentPath;
  swapMaps();
}

void SyncPassScope::restore() {
  session_.connector = connector_;
  session_.unitFactor = unitFactor_;
  session_.materialVersion = materialVersion_;
  session_.document = document_;
  session_.documentFolder = std::move(documentFolder_);
  session_.cacheFolder = std::move(cacheFolder_);
  session_.sessionTag = std::move(sessionTag_);
  session_.documentPath = std::move(documentPath_);
  swapMaps();
}

void SyncPassScope::swapMaps() {
  session_.textureCache.swap(textureCache_);
  session_.materialMap.swap(materialMap_);
  session_.instancesByObject.swap(instancesByObject_);
  session_.sentObjects.swap(sentObjects_);
  session_.sentSourceMeshes.swap(sentSourceMeshes_);
  session_.lights.swap(lights_);
  session_.lightGroups.swap(lightGroups_);
}

// The export session: no renderer, V2 materials, and a cache folder apart from the live one.
// A document without a plain tag gets a temporary one: storing it would change the document from
// the worker thread.
void SyncPassScope::openSession(cinema::BaseDocument& document) {
  session_.document = &document;
  session_.documentFolder = document.GetDocumentPath();
  const std::optional<cinema::String> stored = storedSessionTag(document);
  session_.sessionTag = stored ? *stored : newSessionTag(document);
  session_.documentPath = filenameToWide(session_.documentFolder + document.GetDocumentName());
  if (session_.documentFolder.IsPopulated()) {
    session_.useCacheFolder("_export_zvc");
  } else {
    // Without a folder of its own the files would land in the working folder.
    temporaryCache_ = cinema::Filename(cinema::String(zv::os::makeTemporaryFolder("zvbridge-export-")));
    session_.cacheFolder = temporaryCache_;
  }
  session_.connector = createConnector();
  setSceneName(session_.connector, session_.documentPath.c_str());
  setMaterialVersion(session_.connector, 1);
  session_.materialVersion = 1;
}

}  // namespace Zv
