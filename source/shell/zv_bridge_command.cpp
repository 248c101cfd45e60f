/*
 * Forwards the host's command calls to the module's one converter dialog, creating it on demand;
 * both calls return false when it cannot be created, and the command's destructor frees it.
 */
#include "shell/zv_bridge_command.h"

#include "ge_dialog.h"
#include "ui/converter_dialog.h"

namespace Zv {

ZvBridge::~ZvBridge() { freeConverterDialog(); }

bool ZvBridge::Execute(cinema::BaseDocument* doc, cinema::GeDialog* parentManager) {
  (void)doc;
  (void)parentManager;
  ConverterDialog* dialog = converterDialog();
  if (dialog == nullptr) return false;
  return dialog->Open(cinema::DialogType::Async, converterDialogId, -1, -1, 0, 0, 0);
}

bool ZvBridge::RestoreLayout(void* secret) {
  ConverterDialog* dialog = converterDialog();
  if (dialog == nullptr) return false;
  return dialog->RestoreLayout(converterDialogId, 0, secret);
}

}  // namespace Zv
