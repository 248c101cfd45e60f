/*
 * Lends the live SyncSession to an export for the lifetime of one scope object. The constructor
 * sets the live connector, caches and document fields aside and opens an export session in the
 * same object; the destructor closes that one and puts the saved values back. The live connector
 * is not closed meanwhile, only held here.
 */
#include "sync_pass_scope.h"

#include "host_text.h"
#include "session_tag.h"

namespace Zv {

SyncPassScope::SyncPassScope(SyncSession& session, cinema::BaseDocument& document)
    : session_(session),
      connector_(session.connector),
      unitFactor_(session.unitFactor),
      materialVersion_(session.materialVersion),
      document_(session.document),
      documentFolder_(session.documentFolder),
      cacheFolder_(std::move(session.cacheFolder)),
      sessionTag_(session.sessionTag),
      documentPath_(session.documentPath) {
  session.cacheFolder = cinema::Filename();
  session.connector = nullptr;
  // The swaps copy no entries: the session gets this scope's empty containers, and the
  // destructor's swaps leave the export's entries to be dropped with the scope.
  session.textureCache.swap(textureCache_);
  session.materialMap.swap(materialMap_);
  session.instancesByObject.swap(instancesByObject_);
  session.sentObjects.swap(sentObjects_);
  session.activePass_.store(this);
  openSession(document);
}

// The export session: no renderer, V2 materials, and a cache folder apart from the live one.
void SyncPassScope::openSession(cinema::BaseDocument& document) {
  session_.document = &document;
  session_.documentFolder = document.GetDocumentPath();
  bool made = false;
  session_.sessionTag = sessionTagFor(document, made);
  session_.documentPath = filenameToWide(session_.documentFolder + document.GetDocumentName());
  // A document without a folder keeps the empty cache folder set by the constructor.
  if (session_.documentFolder.IsPopulated()) session_.useCacheFolder("_export_zvc");
  session_.connector = createConnector();
  setSceneName(session_.connector, session_.documentPath.c_str());
  setMaterialVersion(session_.connector, 1);
  session_.materialVersion = 1;
}

SyncPassScope::~SyncPassScope() {
  // Must come first: session_.connector is still the export's here, while after the restore below
  // it is the live one.
  session_.close();
  session_.cacheFolder = std::move(cacheFolder_);
  session_.textureCache.swap(textureCache_);
  session_.materialMap.swap(materialMap_);
  session_.instancesByObject.swap(instancesByObject_);
  session_.sentObjects.swap(sentObjects_);
  session_.connector = connector_;
  session_.unitFactor = unitFactor_;
  session_.materialVersion = materialVersion_;
  session_.document = document_;
  session_.documentFolder = std::move(documentFolder_);
  session_.sessionTag = std::move(sessionTag_);
  session_.documentPath = std::move(documentPath_);
  // Last, so that activePass_ names this pass until the live state is complete again.
  session_.activePass_.store(nullptr);
}

}  // namespace Zv
