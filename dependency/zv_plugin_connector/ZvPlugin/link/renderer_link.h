// The renderer link: finds the installed renderer, starts it through its launcher when it is not
// running, and attaches the current document to it.
//
// The link talks to the renderer only through what the renderer publishes: its installation
// (renderer_installation.h), the status and port mappings (renderer_mappings.h) and the attach
// message on the raw channel (local_socket_client.h).
//
// Everything here runs on the host's main thread and blocks it while it polls in 300 ms steps
// (through `zv::os::clock()`); no lock is taken. Every wait is bounded by `ConnectDeadlines`.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "os/clock.h"
// The installation look-ups and the socket error texts are part of the link's interface.
#include "link/renderer_installation.h"
#include "link/socket_error_text.h"

namespace Zv {

// The port mapping's value when the renderer has no port to offer.
inline constexpr uint16_t noRendererPort = 0xFFFF;

// A moment by which a wait must end, and the length it was given (for messages).
struct Deadline {
  zv::os::Clock::TimePoint end;
  std::chrono::milliseconds length;

  static Deadline fromNow(std::chrono::milliseconds length);
  bool passed() const;
};

// The limits of one attach, shared by every attempt of it so that a retry never lengthens the
// wait the user sees: the renderer must be ready and have published its port within
// `rendererReadyTimeout()` of the attach's start, and must have attached the document within
// `rendererAttachTimeout()` of the first attach message.
class ConnectDeadlines {
 public:
  ConnectDeadlines();  // the attach starts now

  const Deadline& ready() const { return ready_; }
  // The attach wait's limit, counted from the first call.
  const Deadline& attached();

 private:
  Deadline ready_;
  std::optional<Deadline> attached_;
};

// The one record of the renderer the plug-in talks to; reached through `rendererLink()`.
struct RendererLink {
  std::u16string rendererFolder;  // installation folder; found in the registry once, then kept
  std::u16string pluginFile;      // path of the document to attach; set before each connect
  std::u16string sceneName;       // the connector's scene name
  uint16_t port = 0;              // the renderer's TCP port, as last read from the port mapping
  int32_t status = 0;             // the renderer's status, as last read from the status mapping
  int16_t cancelFlag = 0;         // the renderer's cancel flag, as last read with the status

  // Attaches `pluginFile` to the renderer, starting the renderer first when it does not run.
  // Returns a result code (result_codes.h): 0 attached, 1 not installed, 3 unsupported version,
  // 4 busy rendering, 5 busy updating, 6 cancelled by the renderer's user, 7 unknown error (a
  // wait that ran out among them), 8 network error. Logs the outcome, and the cause of a
  // connection that failed. Waits within `deadlines`; without them, within limits counted from now.
  int32_t connect(ConnectDeadlines& deadlines);
  int32_t connect();
};

// The process-wide record; lives from first use to process end.
RendererLink& rendererLink();

enum LaunchResult : int32_t {
  launchStarted = 0,
  launchNotInstalled = 1,        // no registered folder, or one without the complete installation
  launchUnsupportedVersion = 2,  // the installed version is too old (or unreadable)
  launchFailed = 3,              // the launcher cannot be started
};

// Starts the renderer's launcher in its folder with the one argument "-pluginFile=" followed by
// `link.pluginFile`, finding `link.rendererFolder` in the registry when it is empty (and keeping
// it). Does not wait for the renderer. When it cannot start one, it logs what it looked at: the
// uninstall keys and the registry store, the folder and its missing program, the config.ini and
// its version, or the launcher.
LaunchResult launchRenderer(RendererLink& link = rendererLink());

// Reads the status into `link` (without clearing the cancel flag) and reports it on the
// console; true when the renderer is ready to have a document attached (status 1).
bool isRendererReady(RendererLink& link = rendererLink());

// True while the renderer's updater runs and its launcher does not.
bool isRendererUpdating();

}  // namespace Zv
