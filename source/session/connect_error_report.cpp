/*
 * Turns a result code into an analytics event and a message box by way of one fixed table.
 * reportConnectError finds the row through connectErrorReport and passes its event name to
 * sendEvent, which picks the installed sink or the default at the moment of each event.
 */
#include "session/connect_error_report.h"

#include <array>

#include "analytics_api.h"
#include "message_dialogs.h"

namespace Zv {

namespace {

// The position is the code: code n reads row n - 1, so code 8 shows string 8 and code 9 string
// 10014. Inserting or reordering rows would shift the codes.
constexpr std::array<ConnectErrorReport, 10> kReports{{
    {"P_C4D_error_not_installed", 10007},
    {"P_C4D_error_not_open", 10008},
    {"P_C4D_error_version_mismatch", 10009},
    {"P_C4D_error_rendering", 10010},
    {"P_C4D_error_updating", 10011},
    {"P_C4D_error_user_cancelled", 10012},
    {"P_C4D_error_unknow", 10013},
    {"P_C4D_error_network_connection", 8},
    {nullptr, 10014},  // the model is invalid
    {nullptr, 10016},  // not ready in time
}};

// Returned by reference, so the setter replaces the very object that sendEvent calls.
std::function<void(const std::string&)>& eventSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

void sendEvent(const char* event) {
  if (eventSink()) {
    eventSink()(event);
  } else {
    sendGaEventNoParams(event, false);  // analytics never fails the operation
  }
}

}  // namespace

const ConnectErrorReport* connectErrorReport(int32_t code) {
  if (code < 1 || code > static_cast<int32_t>(kReports.size())) return nullptr;
  return &kReports[static_cast<size_t>(code - 1)];
}

bool reportConnectError(int32_t code) {
  if (code == 0) return true;
  const ConnectErrorReport* report = connectErrorReport(code);
  if (report == nullptr) return false;
  if (report->event != nullptr) sendEvent(report->event);
  cinema::MessageDialog(report->stringId);
  return false;
}

void setConnectErrorEventSink(std::function<void(const std::string&)> sink) { eventSink() = std::move(sink); }

}  // namespace Zv
