// The .zva export: writes a document into a ".zva" package instead of sending it to the running
// renderer. The same conversion as the live model sync (objects, materials and their textures,
// meshes, instances) fills a connector of the export's own session, which writes the package;
// the document's preview picture goes into it as "icon.png".
//
// The work runs on the worker thread of a modal progress dialog with a cancel button, while the
// live session is parked (SyncPassScope: its own connector with V2 materials, its own cache
// folder, and the "pass active" mark the main thread's handlers honour); every way out gives the
// live session back and clears the host's status bar. The package is written under a unique
// temporary name beside the target (the icon too) and replaces the target only once it is
// complete, so a cancel or a failure leaves a file already at the target byte for byte as it was,
// and leaves no temporary behind. Nothing else beside the target is touched.
//
// Two ways in: the main dialog's export buttons (runZvaExport with the active document) and the
// scene saver ZvAExport, whose Save the host calls for the document it passes.
//
// Thread: runZvaExport and ZvAExport::Save on the host's main thread; exportZvaDocument on the
// progress dialog's worker while the main thread waits in the dialog.
#pragma once

#include <atomic>
#include <cstdint>

#include "base_document.h"
#include "host_filename.h"
#include "progress_dialog.h"
#include "scene_saver_data.h"

namespace Zv {

struct SyncSession;

// The export's modal dialog: its worker runs exportZvaDocument.
class ZvAExporterProgressDialog : public cinema::ProgressDialog {
 public:
  ZvAExporterProgressDialog(SyncSession& session, cinema::BaseDocument& document, bool selectedOnly,
                            cinema::Filename target);

  // The cancel button (2) sets `cancelled`, then the host's handling stops the worker.
  bool Command(int32_t id) override;
  void Main() override;
  cinema::String GetTitle() const override { return cinema::String("Progress"); }

  SyncSession& session;
  cinema::BaseDocument& document;
  const bool selectedOnly;
  const cinema::Filename target;
  std::atomic<uint8_t> exportResult{0};  // 1 written, 0 failed or cancelled
  std::atomic<uint8_t> cancelled{0};
};

// Exports `document` (its selected objects only, with `selectedOnly`) to `target`. When `target`
// is empty the user is asked first, on this (main) thread, with the document's name and the
// suffix "zva" proposed; `target` receives the chosen path. Runs the dialog modally and returns
// whether the package was written (false for a cancel in either dialog, or any failure).
bool runZvaExport(SyncSession& session, cinema::BaseDocument& document, bool selectedOnly, cinema::Filename& target);

// The worker's body: 1 when the package was written to the dialog's target, else 0. Sets the
// dialog's progress and stops between steps once `cancelled` is set. A document without preview,
// or a preview that cannot be saved as PNG, gives a package without "icon.png" (still 1).
uint8_t exportZvaDocument(ZvAExporterProgressDialog& dialog);

// The plug-in's scene saver (the "ZvA(.zva)" export format).
class ZvAExport : public cinema::SceneSaverData {
 public:
  // Exports the whole of `doc` (the active document when the host passes none) to `name`, with
  // the export's analytics events: 0, or -4 when the export failed or was cancelled.
  int32_t Save(const cinema::Filename& name, cinema::BaseDocument* doc, int32_t filterFlags) override;
};

}  // namespace Zv
