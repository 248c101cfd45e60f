/*
 * Turns each box into a log entry. The free functions settle the text and pass it to one shared
 * log, where show() picks the answer and records both. Every log method holds the same mutex, so
 * records and answers stay in step.
 */
#include "message_dialogs.h"

#include "ge_resource.h"
#include "host_utf8.h"

namespace cinema {

void MessageDialog(const String& text) { dialogLog().show(DialogKind::Message, 0, text); }

void MessageDialog(int32_t stringId) { dialogLog().show(DialogKind::Message, stringId, GeLoadString(stringId)); }

bool QuestionDialog(const String& text) { return dialogLog().show(DialogKind::Question, 0, text); }

bool QuestionDialog(int32_t stringId) {
  return dialogLog().show(DialogKind::Question, stringId, GeLoadString(stringId));
}

std::vector<DialogRecord> DialogLog::records() const {
  std::lock_guard lock(mutex_);
  return records_.copy();
}

uint64_t DialogLog::shownCount() const {
  std::lock_guard lock(mutex_);
  return records_.total();
}

void DialogLog::scriptAnswers(const std::vector<bool>& answers) {
  std::lock_guard lock(mutex_);
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void DialogLog::setDefaultAnswer(bool answer) {
  std::lock_guard lock(mutex_);
  defaultAnswer_ = answer;
}

void DialogLog::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
  answers_.clear();
  defaultAnswer_ = false;
}

bool DialogLog::show(DialogKind kind, int32_t stringId, const String& text) {
  std::lock_guard lock(mutex_);
  bool answer = false;
  if (kind == DialogKind::Question) {
    // With one scripted true and a default of No, two questions return true, then false; a message
    // uses up no answer.
    answer = answers_.empty() ? defaultAnswer_ : answers_.front();
    if (!answers_.empty()) answers_.pop_front();
  }
  records_.add({kind, stringId, utf8Of(text), answer});
  return answer;
}

// Built on the first call, so a box shown during static initialisation finds it ready.
DialogLog& dialogLog() {
  static DialogLog instance;
  return instance;
}

}  // namespace cinema
