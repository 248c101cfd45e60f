/*
 * Answers a save request without showing a window: the request goes into a guarded record, the
 * installed responder stands in for the user, and its answer replaces the caller's name. The state
 * is one process-wide object shared by the dialog call, the responder setter and the record
 * functions.
 */
#include "file_dialog.h"

#include <mutex>

#include "os/recent_records.h"

namespace cinema {

namespace {

struct FileDialogState {
  std::mutex mutex;
  FileSaveResponder responder;
  zv::os::RecentRecords<FileSaveRequest> requests;
};

FileDialogState& state() {
  static FileDialogState dialogs;
  return dialogs;
}

}  // namespace

bool FileSelectSave(Filename& name, const String& title, const String& forcedSuffix) {
  const FileSaveRequest request{title, name, forcedSuffix};
  FileSaveResponder responder;
  {
    std::lock_guard lock(state().mutex);
    state().requests.add(request);
    responder = state().responder;
  }
  // Called outside the lock: a responder may look at the record.
  const std::optional<Filename> chosen = responder ? responder(request) : std::nullopt;
  if (!chosen) return false;
  name = *chosen;
  // An empty forced suffix leaves the chosen name's own suffix alone.
  if (forcedSuffix.GetCStringLen() > 0) name.SetSuffix(forcedSuffix);
  return true;
}

void setFileSaveResponder(FileSaveResponder responder) {
  std::lock_guard lock(state().mutex);
  state().responder = std::move(responder);
}

std::vector<FileSaveRequest> fileSaveRequests() {
  std::lock_guard lock(state().mutex);
  return state().requests.copy();
}

void clearFileSaveRequests() {
  std::lock_guard lock(state().mutex);
  state().requests.clear();
}

}  // namespace cinema
