// Attaching a document walks the renderer through the stages seen in its status mapping: not
// running (no mapping), launched, ready (1), attached (4).
//
//   A  inspect: a running renderer may already be attached (4) or busy (2); a missing one is
//      launched
//   B  wait until it is ready and publishes its port
//   C  send message 3 (int32 3, then the document path as a wide string) on a connection of its
//      own, close it, and wait until the renderer attached the document or its user cancelled
#include "link/renderer_link.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "util/connector_settings.h"
#include "link/local_socket_client.h"
#include "os/clock.h"
#include "os/console.h"
#include "os/registry.h"
#include "util/process_utils.h"
#include "link/renderer_installation.h"
#include "link/renderer_mappings.h"
#include "util/result_codes.h"
#include "link/socket_error_text.h"
#include "util/string_utils.h"

namespace Zv {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds pollInterval{300};
constexpr int statusMappingTries = 16;
constexpr int32_t attachMessage = 3;

constexpr int32_t statusReady = 1;
constexpr int32_t statusRendering = 2;
constexpr int32_t statusAttached = 4;

void waitOnePoll() { zv::os::clock().sleepFor(pollInterval); }

int32_t busyUpdating() {
  spdlog::info("render busy updating.");
  return resultBusyUpdating;
}

int32_t unknownError() {
  spdlog::info("unknow error.");
  return resultUnknownError;
}

int32_t networkError() {
  spdlog::info("network error.");
  return resultNetworkError;
}

int32_t attached() {
  spdlog::info("sync success.");
  return resultSuccess;
}

// True when `folder` holds a complete installation; otherwise logs where it was looked for.
bool isInstalledIn(std::u16string_view folder) {
  if (folder.empty()) {
    spdlog::info("No renderer installation is registered: {}.", unregisteredRendererText());
    return false;
  }
  const std::u16string missing = missingInstallationFile(folder);
  if (!missing.empty()) {
    spdlog::info("The renderer installation {} registered in {} is incomplete: {} is missing.", toUtf8(folder),
                 zv::os::registry().describe(), toUtf8(missing));
  }
  return missing.empty();
}

// The status mapping vanished during a wait: the updater replaced the renderer, or it ended.
int32_t rendererVanished() { return isRendererUpdating() ? busyUpdating() : unknownError(); }

std::optional<int32_t> launchOutcome(RendererLink& link) {
  switch (launchRenderer(link)) {
    case launchStarted:
      return std::nullopt;
    case launchNotInstalled:
      spdlog::info("not installed zv.");
      return resultNotInstalled;
    case launchUnsupportedVersion:
      spdlog::info("unsupported version.");
      return resultUnsupportedVersion;
    case launchFailed:
      break;
  }
  spdlog::info("Check whether an unknown error occurred during the installation of zv.");
  return resultUnknownError;
}

// Step A for a running renderer: a final answer, or empty to wait for it to become ready.
std::optional<int32_t> inspectRunningRenderer(RendererLink& link) {
  if (link.rendererFolder.empty()) {
    spdlog::info("No path for invoking zv was specified.");
    link.rendererFolder = findRendererFolder();
  }
  if (isRendererUpdating()) return busyUpdating();
  const bool portRead = readPort(link);
  const bool statusRead = readStatus(link, false);
  if (!portRead || !statusRead) return unknownError();
  if (link.status == statusAttached) return attached();  // nothing to send: it keeps the document
  if (link.status == statusRendering) {
    spdlog::info("render busy rendering.");
    return resultBusyRendering;
  }
  return std::nullopt;
}

// Step B. A launched renderer needs a moment to create its status mapping; the looks for it count
// against the same limit as the wait for it to become ready and publish its port.
int32_t waitUntilReady(RendererLink& link, const Deadline& deadline) {
  for (int tries = 1; !statusMappingExists() && tries < statusMappingTries && !deadline.passed(); ++tries) {
    waitOnePoll();
  }
  while (!isRendererReady(link)) {
    if (isRendererUpdating()) return busyUpdating();
    if (deadline.passed()) {
      spdlog::info("zv did not become ready within {} ms (ZV_RENDERER_READY_TIMEOUT_MS).", deadline.length.count());
      return resultUnknownError;
    }
    waitOnePoll();
  }
  if (!isRendererReady(link)) return unknownError();
  while (!readPort(link)) {
    waitOnePoll();
    if (!readStatus(link, false)) return rendererVanished();
    if (deadline.passed()) {
      spdlog::info("zv published no port within {} ms (ZV_RENDERER_READY_TIMEOUT_MS).", deadline.length.count());
      return resultUnknownError;
    }
  }
  return resultSuccess;
}

int32_t waitUntilAttached(RendererLink& link, const Deadline& deadline) {
  for (;;) {
    waitOnePoll();
    if (!readStatus(link, true)) return rendererVanished();
    if ((link.cancelFlag & 0xFF) != 0) {
      spdlog::info("user cancel.");
      return resultUserCancel;
    }
    if (link.status == statusAttached) return attached();
    if (deadline.passed()) {
      spdlog::info("zv did not attach the document within {} ms (ZV_RENDERER_ATTACH_TIMEOUT_MS).",
                   deadline.length.count());
      return resultUnknownError;
    }
  }
}

// Step C.
int32_t attach(RendererLink& link, ConnectDeadlines& deadlines) {
  if (link.port == noRendererPort) return networkError();
  auto& client = LocalSocketClient::instance();
  if (!client.connect(link.port)) {
    spdlog::info("Connect failed: {}", systemSocketErrorText(errno));
    return networkError();
  }
  client.sendInt(attachMessage);
  client.sendString(link.pluginFile);
  const bool sent = client.connected();
  client.close();
  // A message that did not go out would leave the wait below to run out for nothing.
  if (!sent) return networkError();
  return waitUntilAttached(link, deadlines.attached());
}

}  // namespace

Deadline Deadline::fromNow(std::chrono::milliseconds length) { return {zv::os::clock().now() + length, length}; }

bool Deadline::passed() const { return zv::os::clock().now() >= end; }

ConnectDeadlines::ConnectDeadlines() : ready_(Deadline::fromNow(rendererReadyTimeout())) {}

const Deadline& ConnectDeadlines::attached() {
  if (!attached_) attached_ = Deadline::fromNow(rendererAttachTimeout());
  return *attached_;
}

int32_t RendererLink::connect(ConnectDeadlines& deadlines) {
  const auto early = statusMappingExists() ? inspectRunningRenderer(*this) : launchOutcome(*this);
  if (early) return *early;
  if (const int32_t result = waitUntilReady(*this, deadlines.ready()); result != resultSuccess) return result;
  return attach(*this, deadlines);
}

int32_t RendererLink::connect() {
  ConnectDeadlines deadlines;
  return connect(deadlines);
}

RendererLink& rendererLink() {
  static RendererLink link;
  return link;
}

LaunchResult launchRenderer(RendererLink& link) {
  if (link.rendererFolder.empty()) link.rendererFolder = findRendererFolder();
  // Only a complete installation is started: the folder comes from a user-writable registry entry.
  if (!isInstalledIn(link.rendererFolder)) return launchNotInstalled;
  if (!isInstalledVersionSupported()) {
    spdlog::info("The installed renderer cannot be started: {}.", unsupportedVersionText());
    return launchUnsupportedVersion;
  }
  zv::os::consoleOut("StartZvRender\n");
  const std::u16string launcher = launcherPath(link.rendererFolder);
  const bool started = runProgram(launcher, {u"-pluginFile=" + link.pluginFile}, link.rendererFolder);
  if (!started) spdlog::info("The renderer's launcher {} cannot be started.", toUtf8(launcher));
  return started ? launchStarted : launchFailed;
}

bool isRendererReady(RendererLink& link) {
  zv::os::consoleOut("Sync status");
  readStatus(link, false);  // an absent mapping reads as status 0: not ready
  zv::os::consoleOut(std::to_string(link.status));
  return link.status == statusReady;
}

bool isRendererUpdating() { return isProcessRunning("upkeep.exe") && !isProcessRunning("ru_zadireru.exe"); }

}  // namespace Zv
