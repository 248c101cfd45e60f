// The renderer's "OpenScene" command: it asks the host to load a scene file.
//
// The path comes from any process that can send a datagram to the command server, so the host is
// asked to load it only when it is an absolute path without control characters that names an
// existing regular file with a scene suffix the host opens. Anything else is refused with a console
// line and nothing is loaded.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

namespace Zv {

// Why `utf8Path` is not loaded; nothing when it may be.
std::optional<std::string> sceneFileRefusal(const std::string& utf8Path);

// Asks the host to load `utf8Path` as a document; what the load gives is not examined.
// Precondition: on the host's main thread.
void openSceneFile(const std::string& utf8Path);

// The command's handler: on the command server's worker, loads an acceptable path on the host's
// main thread and waits for it (see runOnMainThread for `stop`), or refuses it. The main dialog is
// not opened and nothing is reported back to the renderer.
void onOpenScene(const std::string& utf8Path, std::stop_token stop);

}  // namespace Zv
