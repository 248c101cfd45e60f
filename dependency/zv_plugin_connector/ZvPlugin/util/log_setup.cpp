#include "util/log_setup.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>

#include "os/known_folders.h"

namespace Zv {
namespace {

bool logReady = false;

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
    auto logger = std::make_shared<spdlog::logger>("Zvplugin", std::move(sink));
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(logPattern, spdlog::pattern_time_type::local, "\r\n"));
    spdlog::drop("Zvplugin");  // left registered by an attempt that failed after registering
    spdlog::register_logger(logger);
    spdlog::set_default_logger(logger);
    spdlog::flush_every(std::chrono::seconds(3));
    logReady = true;
  } catch (const std::exception&) {
    // No file log this time; the next connector tries again.
  }
}

bool isLogReady() { return logReady; }

}  // namespace Zv
