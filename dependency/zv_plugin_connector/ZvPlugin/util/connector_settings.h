// Run-time settings of the connector, read from the environment at each use so tests and
// deployments can change them; every one has a default that suits an artist's machine.
//
//   ZV_RENDERER_READY_TIMEOUT_MS   from the start of an attach until the renderer     120000
//                                  is ready and has published its port
//   ZV_RENDERER_ATTACH_TIMEOUT_MS  from the first attach message until the renderer   120000
//                                  has attached the document
//   ZV_ACK_TIMEOUT_MS              wait for each reply on the raw channel              30000
//
// No wait of the host's main thread is unbounded: running out of any of them fails the step.
// The two renderer limits hold for an attach as a whole, its retry included (ConnectDeadlines).
#pragma once

#include <chrono>

namespace Zv {

std::chrono::milliseconds rendererReadyTimeout();
std::chrono::milliseconds rendererAttachTimeout();
std::chrono::milliseconds acknowledgementTimeout();

}  // namespace Zv
