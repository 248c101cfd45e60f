// The result codes that cross from the renderer link, the handshake and the scene server's render
// state to the session and the dialogs. The numbers are fixed: the session maps each to its message
// and, for 1 to 8, its analytics event.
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
  // Only in sync mode 1, from the scene server's render state:
  resultModelInvalid = 9,  // the renderer says the model is invalid ("MODEL_INVALID")
  resultNotReady = 10,     // still "WAIT", or no state at all, when the waiting limit ran out
};

}  // namespace Zv
