// The plug-in's menu command "ZvBridge": opens the main dialog (ui/converter_dialog.h).
//
// The host owns the object from its registration and frees it when it unloads the module; the
// main dialog lives as long as the command, so the destructor frees it.
//
// Thread rules: the host's main thread only.
#pragma once

#include "command_data.h"

namespace Zv {

class ZvBridge : public cinema::CommandData {
 public:
  ~ZvBridge() override;
  // Opens the main dialog (made on first use) as a non-modal dialog at the host's default place.
  bool Execute(cinema::BaseDocument* doc, cinema::GeDialog* parentManager) override;
  // Reopens the main dialog where the host's saved layout `secret` holds it; the dialog's result.
  bool RestoreLayout(void* secret) override;
};

}  // namespace Zv
