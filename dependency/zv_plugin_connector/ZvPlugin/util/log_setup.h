// The connector's log: one rotating file under the local application data folder, written
// through the logger "Zvplugin", which is also the process's default logger.
//
// Set up lazily by the first connector; later calls do nothing until the log ends. A failed
// set-up (a file that cannot be opened, say) leaves the process without a file log and is tried
// again next time: it never throws into the host.
#pragma once

#include <cstddef>
#include <string>

namespace Zv {

inline constexpr const char* logPattern = "[%C-%m-%d %H:%M:%S.%e] [%L] [%P] [%t] <%s:%##%!> %v";

struct LogSettings {
  std::string path;                   // the log file (UTF-8)
  size_t maxFileSize = 0x3200000;     // 50 MiB before the file rotates
  size_t rotatedFiles = 3;            // rotated files kept besides the active one
};

// <local application data>/ve_zudeduz/Saved/Logs/dcc_zvplugin.log; a relative path when the
// folder cannot be determined.
std::string logFilePath();

// The first successful call per process creates the logger; main thread only.
void setUpLog(const LogSettings& settings = {logFilePath()});

// Ends the log: stops the periodic flush, removes the logger and gives the process back the
// default logger it had before, unless another has replaced ours since. The module calls it at
// its end, before it is unloaded: nothing of its code may stay in the process's log registry.
// Does nothing when the log is not set up; main thread only.
void endLog();

bool isLogReady();

}  // namespace Zv
