// How long each renderer command took: one console line per command, and one timing file per run
// of the command server, whose records follow each other on a single line:
//
//   StartSyncTime:, 0.0123, OpenSceneTime:, 1.5, 
//
// Seconds are written with six significant digits in the shortest form ("%g").
//
// The file lives in `commandTimingFolder()` and is named after the local time at which the server
// started: "20240131-235958.csv".
//
// A run's file stops growing at its size limit: the record that reaches the limit is followed by
// one line that says so, and later records go to the console only. A flood of commands thus
// cannot fill the disk, and the file keeps the run's beginning, where its timings are read from.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace Zv {

// ZV_COMMAND_TIMING_DIR when set, else the folder of the log file (`logFilePath()`).
std::string commandTimingFolder();

// "%Y%m%d-%H%M%S.csv" of `localTime`.
std::string timingFileName(const std::tm& localTime);

// Seconds as written on the console and in the file: "%g", whatever the C locale.
std::string formatSeconds(double seconds);

// The timing file of one run. Copies are cheap and may be used from any thread; appends from
// several threads at once are not ordered against each other (and may each close a full file).
class CommandTiming {
 public:
  // Some 40,000 records.
  static constexpr std::uintmax_t defaultSizeLimit = 1024 * 1024;

  explicit CommandTiming(std::string filePath, std::uintmax_t sizeLimit = defaultSizeLimit)
      : filePath_(std::move(filePath)), sizeLimit_(sizeLimit) {}

  // Makes sure `folder` exists (creating it and its parents; console lines "Directory already
  // exists." or "Create Directory Failed.") and names the run's file after the local time now.
  // A folder that cannot be created still gives a timing: each write then reports its failure.
  static CommandTiming startRun(const std::string& folder);

  const std::string& filePath() const { return filePath_; }

  // Console line "<name>Time:<seconds>", then appends "<name>Time:, <seconds>, " to the file;
  // "Failed to open the file!" when it cannot be opened. The record that brings the file to
  // `sizeLimit` bytes is followed by the line "\nThe timing file reached its limit of <sizeLimit>
  // bytes; later commands are not recorded.\n"; later records are not written.
  void writeCommandTime(std::string_view name, double seconds) const;

 private:
  std::string filePath_;
  std::uintmax_t sizeLimit_;
};

}  // namespace Zv
