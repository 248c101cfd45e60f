/*
 * Keeps printed lines as UTF-8 in one process-wide, bounded record guarded by a mutex. Both print
 * overloads end in the one-argument form, which converts the text before it takes the lock.
 * Readers get a copy, so they can walk the lines while other threads print.
 */
#include "diagnostic_output.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "host_utf8.h"
#include "os/recent_records.h"

namespace cinema {

namespace {

struct DiagnosticLog {
  std::mutex mutex;
  zv::os::RecentRecords<std::string> lines{keptDiagnosticLines};
};

DiagnosticLog& diagnosticLog() {
  static DiagnosticLog log;
  return log;
}

}  // namespace

void printDiagnostic(const String& line) {
  std::string text = utf8Of(line);
  DiagnosticLog& log = diagnosticLog();
  std::lock_guard lock(log.mutex);
  // Echoed under the lock so lines from several threads do not interleave.
  if (std::getenv("ZV_HOST_ECHO_DIAGNOSTICS")) std::fprintf(stderr, "%s\n", text.c_str());
  // Comes last because the move gives `text` away, and the echo still reads it.
  log.lines.add(std::move(text));
}

void printDiagnostic(const String& line, const char* sourceFile, int32_t sourceLine) {
  // Must not hold the log's mutex: the overload called here locks it, and std::mutex is not
  // recursive.
  printDiagnostic(String(std::string(sourceFile) + '(' + std::to_string(sourceLine) + "): " + utf8Of(line)));
}

std::vector<std::string> diagnosticLines() {
  DiagnosticLog& log = diagnosticLog();
  std::lock_guard lock(log.mutex);
  return log.lines.copy();
}

uint64_t droppedDiagnosticLines() {
  DiagnosticLog& log = diagnosticLog();
  std::lock_guard lock(log.mutex);
  return log.lines.dropped();
}

void clearDiagnostics() {
  DiagnosticLog& log = diagnosticLog();
  std::lock_guard lock(log.mutex);
  log.lines.clear();
}

}  // namespace cinema
