#include "commands/command_timing.h"

#include <charconv>
#include <filesystem>
#include <fstream>

#include "util/log_setup.h"
#include "os/console.h"
#include "os/known_folders.h"

namespace Zv {
namespace {

bool ensureFolder(const std::string& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) {
    zv::os::consoleOut("Directory already exists.");
    return true;
  }
  if (!std::filesystem::create_directories(folder, error) || error) {
    zv::os::consoleOut("Create Directory Failed.");
    return false;
  }
  return true;
}

// The size of the file; 0 when it does not exist yet.
std::uintmax_t fileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

std::string fullFileLine(std::uintmax_t sizeLimit) {
  return "The timing file reached its limit of " + std::to_string(sizeLimit) +
         " bytes; later commands are not recorded.";
}

std::tm localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

std::string commandTimingFolder() {
  std::string folder = zv::os::environmentValue("ZV_COMMAND_TIMING_DIR");
  if (!folder.empty()) return folder;
  // Beside the log, where a user looking for diagnostics already goes; never a fixed root folder.
  return std::filesystem::path(logFilePath()).parent_path().string();
}

std::string timingFileName(const std::tm& localTime) {
  char name[32];
  const size_t length = std::strftime(name, sizeof name, "%Y%m%d-%H%M%S.csv", &localTime);
  return std::string(name, length);
}

std::string formatSeconds(double seconds) {
  // "%g" without the locale: a host that sets a decimal comma must not change the file.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::general, 6);
  return std::string(text, result.ptr);
}

CommandTiming CommandTiming::startRun(const std::string& folder) {
  ensureFolder(folder);
  return CommandTiming((std::filesystem::path(folder) / timingFileName(localTimeNow())).string());
}

void CommandTiming::writeCommandTime(std::string_view name, double seconds) const {
  const std::string formatted = formatSeconds(seconds);
  zv::os::consoleOut(std::string(name) + "Time:" + formatted);
  const std::uintmax_t size = fileSize(filePath_);
  if (size >= sizeLimit_) return;  // full: the line saying so is already there
  std::ofstream file(filePath_, std::ios::binary | std::ios::app);
  if (!file) {
    zv::os::consoleOut("Failed to open the file!");
    return;
  }
  // No line break: the records of one run stay on one line, as readers of these files expect.
  const std::string record = std::string(name) + "Time:, " + formatted + ", ";
  file << record;
  if (size + record.size() >= sizeLimit_) file << '\n' << fullFileLine(sizeLimit_) << '\n';
}

}  // namespace Zv
