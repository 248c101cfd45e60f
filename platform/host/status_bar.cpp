/*
 * Turns the status calls into events for the one process-wide StatusBar, which logs each and folds
 * it into the current text and percent under the same lock.
 */
#include "status_bar.h"

#include "host_utf8.h"

namespace cinema {

void StatusSetText(const String& text) { statusBar().record({StatusEvent::Kind::Text, utf8Of(text)}); }

void StatusSetBar(int32_t percent) { statusBar().record({StatusEvent::Kind::Bar, {}, percent}); }

void StatusClear() { statusBar().record({StatusEvent::Kind::Clear, {}}); }

std::vector<StatusEvent> StatusBar::events() const {
  std::lock_guard lock(mutex_);
  return events_.copy();
}

std::string StatusBar::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

int32_t StatusBar::percent() const {
  std::lock_guard lock(mutex_);
  return percent_;
}

// Unlike StatusClear, which adds a Clear event to the log, this empties the log as well.
void StatusBar::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
  text_.clear();
  percent_ = 0;
}

void StatusBar::record(const StatusEvent& event) {
  std::lock_guard lock(mutex_);
  events_.add(event);
  // Text and percent change independently: Text "a", Bar 40, Text "b" leaves "b" at 40.
  switch (event.kind) {
    case StatusEvent::Kind::Text: text_ = event.text; break;
    case StatusEvent::Kind::Bar: percent_ = event.percent; break;
    case StatusEvent::Kind::Clear:
      text_.clear();
      percent_ = 0;
      break;
  }
}

StatusBar& statusBar() {
  static StatusBar instance;
  return instance;
}

}  // namespace cinema
