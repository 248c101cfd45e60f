// The settings dialog behind the main dialog's settings button: the resolution at which shaders
// are baked into textures, and, while the update check knows of a newer plug-in, a button that
// asks the update service again (a positive answer brings up the update dialog).
//
// Gadgets: 10001 the update button (only while the session reports an available update), 10002
// the resolution's label, 10003 the resolution combo box with the entries 256 to 4096. Choosing
// an entry sets bakeResolution (texture_files.h) at once and reports it to GA4 as
// "P_C4D_setting_mapping_bake_resolution" {"bake_pixel": the value in decimal}; nothing is saved.
//
// Thread rules: the host's main thread, like every dialog.
#pragma once

#include <array>
#include <cstdint>

#include "ge_dialog.h"

namespace Zv {

class SettingDialog : public cinema::GeDialog {
 public:
  // The plug-in id the main dialog opens this dialog under (modal).
  static constexpr int32_t kPluginId = 1060211;

  static constexpr int32_t kGroupId = 10000;  // both groups
  static constexpr int32_t kUpdateButtonId = 10001;
  static constexpr int32_t kResolutionLabelId = 10002;
  static constexpr int32_t kResolutionComboId = 10003;
  // The combo box's entries, in their order: value and label are the same number.
  static constexpr std::array<int32_t, 5> kResolutions{256, 512, 1024, 2048, 4096};

  // False when the host's own layout step fails.
  bool CreateLayout() override;
  // Selects the entry of the current bakeResolution.
  bool InitValues() override;
  // 10001: a new update check. 10003: the chosen resolution.
  bool Command(int32_t id, const cinema::BaseContainer& msg) override;

 private:
  void addUpdateButtonGroup();
  void addResolutionGroup(int32_t topBorder);
  void chooseResolution();
};

}  // namespace Zv
