// The host's modal message box and yes/no question.
//
// Headless: nothing is shown. Every box is recorded (kind, string id, text) in the order shown
// (the most recent ones are kept), and a question's answer comes from the answers a test
// scripted, in order, then from the default answer (No unless set otherwise). The variants taking
// an id show the plug-in's string resource of that id (GeLoadString).
//
// Thread rules: the host shows boxes from its main thread (or a worker the main thread waits on);
// the log is guarded, so a test may read it from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host_string.h"
#include "os/recent_records.h"

namespace cinema {

void MessageDialog(const String& text);
void MessageDialog(int32_t stringId);

// True when the user answered Yes.
bool QuestionDialog(const String& text);
bool QuestionDialog(int32_t stringId);

enum class DialogKind { Message, Question };

struct DialogRecord {
  DialogKind kind;
  int32_t stringId;  // 0 when the box was shown by text
  std::string text;  // UTF-8
  bool answer;       // a question's answer; false for a message
  bool operator==(const DialogRecord&) const = default;
};

// The record of the boxes (the most recent ones) and the scripted answers.
class DialogLog {
 public:
  std::vector<DialogRecord> records() const;  // the kept records, oldest first
  uint64_t shownCount() const;  // every box shown since the last clear, kept or not
  // Answers for the next questions, in order (appended to answers not yet used).
  void scriptAnswers(const std::vector<bool>& answers);
  // The answer once the scripted ones are used up.
  void setDefaultAnswer(bool answer);
  // Forgets the records and the scripted answers; the default answer becomes No.
  void clear();

  // Records a box; for a question, returns its answer.
  bool show(DialogKind kind, int32_t stringId, const String& text);

 private:
  mutable std::mutex mutex_;
  zv::os::RecentRecords<DialogRecord> records_;
  std::deque<bool> answers_;
  bool defaultAnswer_ = false;
};

DialogLog& dialogLog();

}  // namespace cinema
