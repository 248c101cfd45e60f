// The host's diagnostic console: lines a plug-in prints for developers. Recorded in order (and
// echoed to standard error when ZV_HOST_ECHO_DIAGNOSTICS is set); any thread may print.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_string.h"

namespace cinema {

void printDiagnostic(const String& line);
// The line with the source position it was printed from, recorded as "<file>(<line>): <text>".
void printDiagnostic(const String& line, const char* sourceFile, int32_t sourceLine);

// The lines printed since the last clear, UTF-8.
std::vector<std::string> diagnosticLines();
void clearDiagnostics();

}  // namespace cinema
