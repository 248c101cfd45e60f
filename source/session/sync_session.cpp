/*
 * Runs one sync with the renderer from the document's tag and cache folder, through connecting and
 * sending the scene, to cleaning up. startSession first closes what an earlier session left, and a
 * start that the renderer refuses is closed again. startSession and closeSession hold passMutex_
 * for their whole run and refuse while an export pass is active. The private close neither locks
 * nor checks, because it runs under that lock and also from SyncPassScope during a pass. syncModel
 * and addCameraAnimationEntity need the connector set up beforehand.
 */
#include "session/sync_session.h"

#include <algorithm>
#include <cassert>
#include <filesystem>

#include "conversion/materials/material_record.h"
#include "file_size_bucket.h"
#include "host_commands.h"
#include "host_file_ops.h"
#include "host_text.h"
#include "host_uuid.h"
#include "message_dialogs.h"
#include "session/connect_error_report.h"
#include "session/renderer_version.h"
#include "session/session_tag.h"
#include "util/string_utils.h"

namespace Zv {

namespace {

constexpr int32_t kSaveCommand = 12098;
constexpr int32_t kNotSavedQuestion = 10002;
constexpr int32_t kRendererHoldsDocument = 4;
constexpr int32_t kDataPhaseFailed = 8;

// When the host has the save command disabled, nothing is written and a newly made tag stays in
// the open document alone.
void saveDocumentWhenPossible() {
  if (cinema::IsCommandEnabled(kSaveCommand)) cinema::CallCommand(kSaveCommand);
}

std::filesystem::path normalPath(const cinema::Filename& name) {
  return std::filesystem::path(toUtf8String(name.GetString())).lexically_normal();
}

// Guards the recursive delete: only a folder directly inside the document's folder may go.
bool isDirectChild(const cinema::Filename& child, const cinema::Filename& parent) {
  const std::filesystem::path childPath = normalPath(child);
  const std::filesystem::path parentPath = normalPath(parent);
  const std::filesystem::path name = childPath.filename();
  // The child must equal the parent plus one name. With parent "/p", "/p/a_zvc" gives "/p" /
  // "a_zvc" and passes, while "/p/q/a_zvc" gives "/p/a_zvc" and fails. An empty parent, as for an
  // unsaved document, also fails.
  return !parentPath.empty() && !name.empty() && name != "." && name != ".." && childPath == parentPath / name;
}

std::string uuidText() {
  cinema::Uuid id;
  id.CreateId();
  return toUtf8String(id.ToString());
}

}  // namespace

SyncSession*& syncSession() {
  static SyncSession* session = nullptr;
  return session;
}

SyncSession::SyncSession() = default;

SyncSession::~SyncSession() { close(); }

void destroySession(SyncSession& session) {
  session.closeSession();
  session.rendererVersion.clear();
  session.clientId.clear();
  session.document = nullptr;
  session.documentSerial = 0;
  session.documentPath.clear();
  session.sessionTag = cinema::String();
}

bool SyncSession::startSession(cinema::BaseDocument& document,
                               std::unordered_map<std::string, std::string>& parameters) {
  std::lock_guard lock(passMutex_);
  if (passActive_) return false;
  close();
  this->document = &document;
  documentSerial = document.GetSerial();
  documentFolder = document.GetDocumentPath();
  const cinema::Filename fileName = document.GetDocumentName();
  if (!documentFolder.IsPopulated() || !fileName.CheckSuffix(cinema::String("c4d"))) {
    if (cinema::QuestionDialog(kNotSavedQuestion)) {
      // The tag is stored before the save so that the saved file carries it. Either answer still
      // ends this start with false.
      sessionTag = makeSessionTag(document);
      saveDocumentWhenPossible();
    }
    return false;
  }
  bool made = false;
  sessionTag = sessionTagFor(document, made);
  if (made) saveDocumentWhenPossible();  // the new tag must reach the file to name the same folder later
  useCacheFolder("_zvc");
  const cinema::Filename documentFile = documentFolder + fileName;
  documentPath = filenameToWide(documentFile);

  if (const auto size = cinema::GeGetFileSize(documentFile)) {
    parameters["dcc_file_size"] = kibibytesText(*size);
  }
  // Asked before openRenderer, so the answer describes the renderer before this document is
  // attached to it.
  if (readRendererStatus(nullptr) == kRendererHoldsDocument) parameters["synchronizing_model"] = "";

  connector = createConnector();
  if (!reportConnectError(openRenderer(documentPath.c_str()))) {
    close();
    return false;
  }
  setSceneName(connector, documentPath.c_str());

  const std::u16string version = readInstalledVersion();
  // The Zv:: qualifier is needed: inside this method the plain name means the member, which hides
  // the free function.
  rendererVersionNumber = Zv::rendererVersionNumber(version);
  rendererVersion = toUtf8(version);
  materialVersion = rendererVersionNumber >= firstV2MaterialVersion ? 1 : 0;
  setMaterialVersion(connector, static_cast<int32_t>(materialVersion));
  lightsAsJson = rendererVersionNumber >= firstJsonLightsVersion ? 1 : 0;
  setIncludeUnusedMaterials(connector, true);
  return true;
}

void SyncSession::closeSession() {
  std::lock_guard lock(passMutex_);
  if (!passActive_) close();
}

bool SyncSession::passActive() const {
  std::lock_guard lock(passMutex_);
  return passActive_;
}

void SyncSession::setPassActive(bool active) {
  std::lock_guard lock(passMutex_);
  assert(passActive_ != active && "one export pass at a time");
  passActive_ = active;
}

void SyncSession::close() {
  if (connector != nullptr) {
    if (isConnected(connector)) disconnect(connector);
    destroyConnector(connector);
    connector = nullptr;
  }
  // The path is forgotten only once the folder is really gone. A temporary export folder fails the
  // isDirectChild test because documentFolder is empty then, so SyncPassScope removes that one
  // itself.
  if (cacheFolder.IsPopulated() && isDirectChild(cacheFolder, documentFolder) &&
      cinema::GeFExist(cacheFolder, true) && cinema::GeFKill(cacheFolder, true)) {
    cacheFolder = cinema::Filename();
  }
  clearMaps();
}

void SyncSession::clearMaps() {
  textureCache.clear();
  materialMap.clear();
  instancesByObject.clear();
  sentObjects.clear();
  sentSourceMeshes.clear();
  lights.clear();
  lightGroups.clear();
}

void SyncSession::useCacheFolder(const char* suffix) {
  // documentFolder and sessionTag must be set before this call. A tag "a.c4d[1b2c]" with "_zvc"
  // gives the folder "a.c4d[1b2c]_zvc".
  cacheFolder = documentFolder + cinema::Filename(cinema::String(toUtf8String(sessionTag) + suffix));
  if (!cinema::GeFExist(cacheFolder, true)) cinema::GeFCreateDir(cacheFolder);
}

bool SyncSession::syncModel() {
  if (!reportConnectError(beginSync(connector))) return false;
  const bool sent = sendScene(connector);
  // Disconnects whether or not the data phase succeeded, but keeps the connector, so the session
  // stays open for another syncModel.
  disconnect(connector);
  // A broken data phase must not pass for a finished sync.
  return sent || reportConnectError(kDataPhaseFailed);
}

cinema::String SyncSession::makeMaterialName(const cinema::String& name) const {
  if (materialVersion == 1) return cinema::String(uuidText());
  return fromWide(toWide(name) + u"[" + utf8ToWide(uuidText().substr(0, 4)) + u"]");
}

void SyncSession::addCameraAnimationEntity(const std::u16string& name, double fps, int32_t width, int32_t height) {
  constexpr double kFloatMax = 3.4028234663852886e38;
  const char16_t* key = name.c_str();
  addCameraAnimation(connector, key);
  const std::u16string path = u"C4D/AnimCamera/" + name;
  setStringProperty(connector, targetCameraAnimation, key, u"Path", path.c_str());
  // Converting a double beyond float's range is undefined, so 1e39 is first brought down to the
  // largest float.
  const double clamped = std::clamp(fps, -kFloatMax, kFloatMax);
  setFloatProperty(connector, targetCameraAnimation, key, u"Fps", static_cast<float>(clamped));
  setIntProperty(connector, targetCameraAnimation, key, u"ScreenWidth", width);
  setIntProperty(connector, targetCameraAnimation, key, u"ScreenHeight", height);
  setIntProperty(connector, targetCameraAnimation, key, u"CurveType", 2);
  setIntProperty(connector, targetCameraAnimation, key, u"ProjectionMode", 0);
  setIntProperty(connector, targetCameraAnimation, key, u"IsFovHorizontal", 1);
}

}  // namespace Zv
