// Reporting a renderer result code to the user: codes 1 to 8 send their analytics event (no
// parameters) and then show their message box; 9 and 10 (the scene server's render state, sync
// mode 1) show their message box and send no event, as none is defined for them; 0 and unknown
// codes show nothing.
//
// Thread: the host's main thread, or the export's worker while the main thread waits on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Zv {

struct ConnectErrorReport {
  const char* event;  // analytics event name; null for none
  int32_t stringId;   // the plug-in's string resource shown in the message box
};

// The report of `code`, or null for 0 and codes outside 1 to 10.
const ConnectErrorReport* connectErrorReport(int32_t code);

// True for 0; otherwise sends the code's event (when it has one), shows its message box (when it
// has a report) and returns false.
bool reportConnectError(int32_t code);

// Where the events go: sendGaEventNoParams unless a test installed its own sink. An empty
// function restores the default. Not thread-safe: set it before reporting.
void setConnectErrorEventSink(std::function<void(const std::string&)> sink);

}  // namespace Zv
