// The host's file dialog for choosing where to save.
//
// Headless: a responder plays the user (a test, or a headless host that was given the answer);
// without one the user cancels. Every request is recorded in order (the most recent ones are
// kept).
//
// Thread rules: the host shows the dialog from its main thread only; the record and the responder
// are guarded, so a test may read or set them from any thread.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "host_filename.h"
#include "host_string.h"

namespace cinema {

struct FileSaveRequest {
  String title;
  Filename proposed;    // the name the dialog opened with
  String forcedSuffix;  // the suffix the chosen name is given ("" for none)
  bool operator==(const FileSaveRequest&) const = default;
};

// Asks where to save, proposing `name`; on OK `name` becomes the chosen file, with the forced
// suffix put in place of its own. False when the user cancels (`name` unchanged).
bool FileSelectSave(Filename& name, const String& title, const String& forcedSuffix);

// The user's answer to a request: a file, or nullopt to cancel.
using FileSaveResponder = std::function<std::optional<Filename>(const FileSaveRequest& request)>;
// Installs `responder` (an empty one: every request is cancelled).
void setFileSaveResponder(FileSaveResponder responder);

std::vector<FileSaveRequest> fileSaveRequests();
void clearFileSaveRequests();

}  // namespace cinema
