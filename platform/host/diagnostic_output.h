// The host's diagnostic console: lines a plug-in prints for developers. Recorded in order (and
// echoed to standard error when ZV_HOST_ECHO_DIAGNOSTICS is set); any thread may print. Only the
// most recent `keptDiagnosticLines` are kept, so a long session's memory stays bounded; older
// ones are dropped and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host_string.h"

namespace cinema {

void printDiagnostic(const String& line);
// The line with the source position it was printed from, recorded as "<file>(<line>): <text>".
void printDiagnostic(const String& line, const char* sourceFile, int32_t sourceLine);

inline constexpr size_t keptDiagnosticLines = 1000;

// The kept lines printed since the last clear, oldest first, UTF-8.
std::vector<std::string> diagnosticLines();
// The lines printed since the last clear that are no longer kept.
uint64_t droppedDiagnosticLines();
void clearDiagnostics();

}  // namespace cinema
