#include "util/log_setup.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>

#include "os/known_folders.h"

namespace Zv {
namespace {

constexpr const char* loggerName = "Zvplugin";

bool logReady = false;
// The process's default logger before ours, given back when the log ends.
std::shared_ptr<spdlog::logger> previousDefault;

}  // namespace

std::string logFilePath() {
  const std::string relative = "ve_zudeduz/Saved/Logs/dcc_zvplugin.log";
  const std::string folder = zv::os::localAppDataFolder();
  return folder.empty() ? relative : folder + "/" + relative;
}

void setUpLog(const LogSettings& settings) {
  if (logReady) return;
  try {
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(settings.path, settings.maxFileSize,
                                                                        settings.rotatedFiles, false);
    auto logger = std::make_shared<spdlog::logger>(loggerName, std::move(sink));
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(logPattern, spdlog::pattern_time_type::local, "\r\n"));
    spdlog::drop(loggerName);  // left registered by an attempt that failed after registering
    spdlog::register_logger(logger);
    spdlog::flush_every(std::chrono::seconds(3));
    previousDefault = spdlog::default_logger();
    spdlog::set_default_logger(logger);
    logReady = true;
  } catch (const std::exception&) {
    // No file log this time; the next connector tries again.
  }
}

void endLog() {
  if (!logReady) return;
  spdlog::flush_every(std::chrono::seconds(0));  // an interval of zero joins the flushing thread
  // Replacing the default logger takes the replaced one out of the registry: ours goes here, or
  // went when another replaced it.
  const spdlog::logger* current = spdlog::default_logger_raw();
  if (current != nullptr && current->name() == loggerName) spdlog::set_default_logger(previousDefault);
  previousDefault.reset();
  logReady = false;
}

bool isLogReady() { return logReady; }

}  // namespace Zv
