// The .zva export's steps on the worker, with the progress each one shows (the cancel flag is
// read right after each):
//   0                start
//   0.2, 0.3         before and after the materials are converted and sent
//   0.3 + 0.3·i/N    the i-th of the N collected objects, before its meshes are sent
//   0.6 + 0.3·k/M    the k-th of the M instances of an instanced object, before it is placed
//   0.95             the package is complete under its temporary name (icon included)
//   1                the package has replaced the target
#include "export/zva_export.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "analytics_api.h"
#include "conversion/materials/material_record.h"
#include "conversion/mesh_extraction.h"
#include "conversion/model_sync.h"
#include "conversion/object_ids.h"
#include "conversion/units.h"
#include "diagnostic_output.h"
#include "document_list.h"
#include "file_size_bucket.h"
#include "file_dialog.h"
#include "ge_resource.h"
#include "host_bitmap.h"
#include "host_file_ops.h"
#include "host_text.h"
#include "host_uuid.h"
#include "package/package_writer.h"
#include "session/sync_pass_scope.h"
#include "session/sync_session.h"
#include "sync_connector.h"

namespace Zv {

using cinema::Filename;
using cinema::HostObject;

namespace {

constexpr int32_t kSaveDialogTitle = 10001;
constexpr int64_t kSaveTimer = 4;         // analytics timer of the scene saver's export
constexpr int32_t kSaveFailed = -4;       // the host's file error for a failed save
constexpr int kTemporaryNameAttempts = 16;

constexpr double kMaterialsStart = 0.2;
constexpr double kMeshesStart = 0.3;
constexpr double kInstancesStart = 0.6;
constexpr double kStepSpan = 0.3;
constexpr double kPackageComplete = 0.95;

cinema::String zvaSuffix() { return cinema::String("zva"); }

// "zva-export-" and 16 hexadecimal digits of a new id; empty when the host made none.
std::string temporaryStem() {
  cinema::Uuid id;
  if (!id.CreateId()) return {};
  std::string digits;
  for (const char c : toUtf8String(id.ToString())) {
    if (c != '-' && digits.size() < 16) digits += c;
  }
  return "zva-export-" + digits;
}

// A file of the export's own in the target's folder: created exclusively under a fresh name, so
// no file of anyone else is ever replaced, and removed when the scope ends unless it was handed
// on (renamed over the target).
class TemporaryFile {
 public:
  TemporaryFile(const Filename& target, const std::string& suffix) {
    const std::string folder = std::filesystem::path(toUtf8String(target.GetString())).parent_path().string();
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !created_; ++attempt) {
      const std::string stem = temporaryStem();
      if (stem.empty()) continue;
      name_ = Filename(cinema::String(folder)) + Filename(cinema::String(stem + suffix));
      // "x": fails when the name is taken, so a clash only costs another attempt.
      std::FILE* file = std::fopen(toUtf8String(name_.GetString()).c_str(), "wbx");
      if (file == nullptr) continue;
      created_ = std::fclose(file) == 0;
      if (!created_) cinema::GeFKill(name_);
    }
  }
  ~TemporaryFile() {
    if (created_) cinema::GeFKill(name_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool created() const { return created_; }
  const Filename& name() const { return name_; }
  // The file is gone under this name (renamed): nothing to remove.
  void release() { created_ = false; }

 private:
  Filename name_;
  bool created_ = false;
};

// Shows `percent`; false once the user has pressed cancel.
bool advance(ZvAExporterProgressDialog& dialog, double percent) {
  dialog.SetPercent(percent);
  return dialog.cancelled == 0;
}

// The selected objects, or the whole document, as the export's walk records them.
void collect(const ZvAExporterProgressDialog& dialog, DocumentCollection& collection) {
  const auto visit = [&](HostObject& object) { return collectObjectForExport(dialog.session, collection, object); };
  if (!dialog.selectedOnly) {
    walkHierarchy(dialog.document.firstObject(), visit);
    return;
  }
  for (HostObject* object : dialog.document.selectedObjects()) visit(*object);
}

bool sendCollectedMaterials(ZvAExporterProgressDialog& dialog, const DocumentCollection& collection) {
  if (!advance(dialog, kMaterialsStart)) return false;
  sendMaterials(dialog.session, collection.materialSet);  // as in the live sync, the geometry goes on without
  return advance(dialog, kMeshesStart);
}

// Each collected object's meshes, under its id, as the live sync sends a new object.
bool sendMeshes(ZvAExporterProgressDialog& dialog, DocumentCollection& collection) {
  SyncSession& session = dialog.session;
  const double count = static_cast<double>(collection.walkedObjects.size());
  double index = 0;
  for (auto& [guid, walked] : collection.walkedObjects) {
    if (!advance(dialog, kMeshesStart + kStepSpan * ++index / count)) return false;
    if (makesOwnInstances(*walked.object)) continue;
    const std::u16string id = objectId(guid);
    removeObject(session.connector, id.c_str());
    countMesh(session, id, identityInstanceMatrix, id);
    const ObjectList& polygons = collection.polygonLists[walked.object];
    if (!loadModel(session, *walked.object, polygons, collection.textureTagsByObject)) return false;
    finishObject(session.connector);
  }
  return true;
}

// The meshes of an object that instances point to, under its origin-aware id.
bool sendInstanceSource(SyncSession& session, HostObject& source, const DocumentCollection& collection) {
  ObjectList polygons;
  collectPolygonObjects(source, cinema::objectPolygon, polygons, {}, true);
  const std::u16string id = originAwareId(source);
  removeObject(session.connector, id.c_str());
  countMesh(session, id, identityInstanceMatrix, id);
  if (!loadModel(session, source, polygons, collection.textureTagsByObject)) return false;
  finishObject(session.connector);
  return true;
}

// Every instanced object once, and a copy of its hierarchy for each of its visible instances.
bool sendInstances(ZvAExporterProgressDialog& dialog, DocumentCollection& collection) {
  SyncSession& session = dialog.session;
  for (auto& [source, instances] : collection.instanceSources) {
    const AffineMatrix reference = toAffine(scaleMatrix(source->globalMatrix(), session.unitFactor));
    if (!sendInstanceSource(session, *source, collection)) return false;
    const double count = static_cast<double>(instances.size());
    double index = 0;
    for (const HostObject* instance : instances) {
      if (!advance(dialog, kInstancesStart + kStepSpan * ++index / count)) return false;
      if (!isObjectVisible(dialog.document, *instance)) continue;
      const AffineMatrix placed = toAffine(scaleMatrix(instance->globalMatrix(), session.unitFactor));
      const InstanceMatrix matrix = relativeInstanceMatrix(reference, placed);
      walkTree(source, [&](HostObject& part) { return emitInstance(session, *instance, matrix, part, false); }, true);
    }
  }
  return true;
}

// Saves the document's preview as PNG into `icon` and names it to the connector as the package's
// icon, so it is zipped with the rest. A document without preview, or a preview that cannot be
// saved, leaves the package without icon: not a failure.
void providePreview(ZvAExporterProgressDialog& dialog, std::optional<TemporaryFile>& icon) {
  const cinema::HostBitmap* preview = dialog.document.GetDocPreviewBitmap();
  if (preview == nullptr || preview->isEmpty()) return;
  icon.emplace(dialog.target, ".png");
  if (!icon->created() || !preview->savePng(icon->name())) return;
  dialog.session.connector->engine.thumbnailPath = filenameToWide(icon->name());
}

// The connector's package at `package`, with the preview as its icon (saved only for the write).
bool writePackageTo(ZvAExporterProgressDialog& dialog, const Filename& package) {
  std::optional<TemporaryFile> icon;
  providePreview(dialog, icon);
  return exportPackage(dialog.session.connector, filenameToWide(package).c_str());
}

// Writes the package beside the target and moves it over the target only once it is complete,
// so a cancel or a failure leaves a file already there as it was.
bool writePackage(ZvAExporterProgressDialog& dialog) {
  TemporaryFile package(dialog.target, ".part");
  if (!package.created() || !writePackageTo(dialog, package.name())) return false;
  if (!advance(dialog, kPackageComplete)) return false;
  if (!cinema::renameFile(package.name(), dialog.target)) {
    cinema::printDiagnostic(cinema::String("cannot move the package to " + toUtf8String(dialog.target.GetString())),
                            __FILE__, __LINE__);
    return false;
  }
  package.release();
  return true;
}

// The conversion into the pass's session and the package; false when cancelled or failed.
bool exportPass(ZvAExporterProgressDialog& dialog) {
  DocumentCollection collection;
  collect(dialog, collection);
  if (!sendCollectedMaterials(dialog, collection)) return false;
  // For the pass only (the pass restores the live value): loadModel scales the meshes by it,
  // and the instance matrices below are scaled alike.
  dialog.session.unitFactor = unitScaleToCentimeters(&dialog.document);
  return sendMeshes(dialog, collection) && sendInstances(dialog, collection) && writePackage(dialog);
}

// Asks where to save, proposing the document's name with the suffix "zva".
bool askForTarget(const cinema::BaseDocument& document, Filename& target) {
  Filename chosen = document.GetDocumentName();
  chosen.SetSuffix(zvaSuffix());
  if (!cinema::FileSelectSave(chosen, cinema::GeLoadString(kSaveDialogTitle), zvaSuffix())) return false;
  target = chosen;
  return true;
}

}  // namespace

ZvAExporterProgressDialog::ZvAExporterProgressDialog(SyncSession& exportSession, cinema::BaseDocument& exported,
                                                     bool selected, cinema::Filename package)
    : session(exportSession), document(exported), selectedOnly(selected), target(std::move(package)) {}

bool ZvAExporterProgressDialog::Command(int32_t id) {
  if (id == cinema::progressCancelButton) cancelled = 1;  // first: the worker may look at any moment
  return ProgressDialog::Command(id);
}

void ZvAExporterProgressDialog::Main() { exportResult = exportZvaDocument(*this); }

uint8_t exportZvaDocument(ZvAExporterProgressDialog& dialog) {
  const StatusBarScope statusBar;  // declared first: cleared after the pass has restored the live session
  dialog.SetPercent(0.0);
  if (dialog.cancelled) return 0;
  const SyncPassScope pass(dialog.session, dialog.document);
  if (!exportPass(dialog)) return 0;
  dialog.SetPercent(1.0);
  return 1;
}

bool runZvaExport(SyncSession& session, cinema::BaseDocument& document, bool selectedOnly, cinema::Filename& target) {
  if (!target.IsPopulated() && !askForTarget(document, target)) {
    cinema::StatusClear();
    return false;
  }
  ZvAExporterProgressDialog dialog(session, document, selectedOnly, target);
  dialog.Open(-2, -2);
  return dialog.exportResult == 1;
}

int32_t ZvAExport::Save(const cinema::Filename& name, cinema::BaseDocument* doc, int32_t) {
  sendGaEventNoParams("P_C4D_export_overall", false);
  startTimer(kSaveTimer);
  cinema::BaseDocument* document = doc != nullptr ? doc : cinema::GetActiveDocument();
  SyncSession* session = syncSession();
  Filename target = name;
  if (document == nullptr || session == nullptr || !runZvaExport(*session, *document, false, target)) {
    return kSaveFailed;
  }
  const std::optional<int64_t> size = target.IsPopulated() ? cinema::GeGetFileSize(target) : std::nullopt;
  if (!size) {
    sendGaEventNoParams("P_C4D_export_overall_cancel", false);
    return 0;
  }
  sendGaEvent("P_C4D_export_overall_save",
              {{"zva_file_size", kibibytesText(*size)},
               {"save_all_zva_time", std::to_string(elapsedMs(kSaveTimer))}},
              false);
  return 0;
}

}  // namespace Zv
