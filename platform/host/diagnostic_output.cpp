#include "diagnostic_output.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "host_utf8.h"

namespace cinema {

namespace {

struct DiagnosticLog {
  std::mutex mutex;
  std::deque<std::string> lines;
  uint64_t dropped = 0;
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
  log.lines.push_back(std::move(text));
  if (log.lines.size() > keptDiagnosticLines) {
    log.lines.pop_front();
    ++log.dropped;
  }
}

void printDiagnostic(const String& line, const char* sourceFile, int32_t sourceLine) {
  printDiagnostic(String(std::string(sourceFile) + '(' + std::to_string(sourceLine) + "): " + utf8Of(line)));
}

std::vector<std::string> diagnosticLines() {
  DiagnosticLog& log = diagnosticLog();
  std::lock_guard lock(log.mutex);
  return {log.lines.begin(), log.lines.end()};
}

uint64_t droppedDiagnosticLines() {
  DiagnosticLog& log = diagnosticLog();
  std::lock_guard lock(log.mutex);
  return log.dropped;
}

void clearDiagnostics() {
  DiagnosticLog& log = diagnosticLog();
  std::lock_guard lock(log.mutex);
  log.lines.clear();
  log.dropped = 0;
}

}  // namespace cinema
