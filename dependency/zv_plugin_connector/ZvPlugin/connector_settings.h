// Run-time settings of the connector, read from the environment at each use so tests and
// deployments can change them; every one has a default that suits an artist's machine.
//
//   ZV_RENDERER_READY_TIMEOUT_MS   wait for a launched renderer to become ready    120000
//   ZV_RENDERER_ATTACH_TIMEOUT_MS  wait for the renderer to attach the document    120000
//   ZV_ACK_TIMEOUT_MS              wait for each reply on the raw channel           30000
//
// No wait of the host's main thread is unbounded: running out of any of them fails the step.
#pragma once

#include <chrono>

namespace Zv {

std::chrono::milliseconds rendererReadyTimeout();
std::chrono::milliseconds rendererAttachTimeout();
std::chrono::milliseconds acknowledgementTimeout();

}  // namespace Zv
