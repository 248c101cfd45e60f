// The result codes that cross from the renderer link and the handshake to the session and the
// dialogs. The numbers are fixed: the session maps each to its message and analytics event.
#pragma once

#include <cstdint>

namespace Zv {

enum ResultCode : int32_t {
  resultSuccess = 0,
  resultNotInstalled = 1,
  resultNotOpen = 2,
  resultUnsupportedVersion = 3,
  resultBusyRendering = 4,
  resultBusyUpdating = 5,
  resultUserCancel = 6,
  resultUnknownError = 7,
  resultNetworkError = 8,
};

}  // namespace Zv
