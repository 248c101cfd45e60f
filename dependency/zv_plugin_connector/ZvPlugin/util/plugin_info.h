// The plug-in info text ("C4D_3.0.0.0020", say) that every sync header carries as
// "dccPluginInfo". Set once at start; read by any connector. Safe from any thread.
#pragma once

#include <string>

namespace Zv {

void setPluginInfo(std::string info);
std::string pluginInfo();

}  // namespace Zv
