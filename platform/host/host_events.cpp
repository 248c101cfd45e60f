/*
 * Counts redraw requests and records opened addresses, both in process-wide state that lasts until
 * cleared. The counter is atomic and the address list has its own mutex, so each can be read while
 * another thread writes it. The observer is a plain function object without a lock.
 */
#include "host_events.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "host_utf8.h"
#include "os/recent_records.h"

namespace cinema {

namespace {

std::atomic<int32_t> eventAdds{0};
std::function<void()> eventAddObserver;

struct OpenedUrls {
  std::mutex mutex;
  zv::os::RecentRecords<std::string> urls;
};

OpenedUrls& opened() {
  static OpenedUrls instance;
  return instance;
}

}  // namespace

void EventAdd() {
  ++eventAdds;
  // The count is raised first, so an observer that reads it already sees the event it is called
  // for.
  if (eventAddObserver) eventAddObserver();
}

int32_t eventAddCount() { return eventAdds.load(); }

void clearEventAddCount() { eventAdds = 0; }

void setEventAddObserver(std::function<void()> observer) { eventAddObserver = std::move(observer); }

bool GeOpenHTML(const String& url) {
  OpenedUrls& record = opened();
  std::lock_guard lock(record.mutex);
  record.urls.add(utf8Of(url));
  return true;
}

std::vector<std::string> openedUrls() {
  OpenedUrls& record = opened();
  std::lock_guard lock(record.mutex);
  return record.urls.copy();
}

void clearOpenedUrls() {
  OpenedUrls& record = opened();
  std::lock_guard lock(record.mutex);
  record.urls.clear();
}

}  // namespace cinema
