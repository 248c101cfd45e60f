// Starting programs and finding running ones, on wide paths.
#pragma once

#include <string>
#include <vector>

#include "os/process.h"

namespace Zv {

// True when a running process has exactly this executable name (case-sensitive, whole name).
using zv::os::isProcessRunning;

// Starts `program` with `arguments` (each passed as it stands, never through a shell) in
// `workingFolder`, and does not wait for it. False when it cannot be started. The ended program
// is collected in the background, so it never lingers in the process table.
bool runProgram(const std::u16string& program, const std::vector<std::u16string>& arguments,
                const std::u16string& workingFolder);

}  // namespace Zv
