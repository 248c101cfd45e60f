// The renderer's "OpenScene" command: it asks the host to load a scene file.
//
// The host decides which files it can load. A path that names no regular file (an empty one, a
// missing file, a folder) is refused with a console line that names it, its control characters
// shown as '?' (the path may come from any process that can send a datagram), and nothing is
// loaded.
#pragma once

#include <stop_token>
#include <string>

namespace Zv {

// Asks the host to load `utf8Path` as a document; what the load gives is not examined.
// Precondition: on the host's main thread.
void openSceneFile(const std::string& utf8Path);

// The command's handler: on the command server's worker, loads an acceptable path on the host's
// main thread and waits for it (see runOnMainThread for `stop`), or refuses it. The main dialog is
// not opened and nothing is reported back to the renderer.
void onOpenScene(const std::string& utf8Path, std::stop_token stop);

}  // namespace Zv
