/*
 * Keeps the record as one JSON document in memory and writes all of it out at each save. The add
 * methods change only the document, so nothing reaches the file until save runs. readRecord and
 * syncFinished are the reading side, for a process that polls the file.
 */
#include "record.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "os/whole_file.h"

namespace zv::sim {

// Every member exists from the start: addEmptyConnection reads the old count before it adds one,
// and a reader finds empty arrays rather than missing keys.
RecordWriter::RecordWriter(std::string path)
    : path_(std::move(path)),
      document_({{"launch", nlohmann::json::object()},
                 {"statusHistory", nlohmann::json::array()},
                 {"attach", nlohmann::json::array()},
                 {"syncs", nlohmann::json::array()},
                 {"notifications", nlohmann::json::array()},
                 {"emptyConnections", 0},
                 {"errors", nlohmann::json::array()}}) {}

void RecordWriter::setLaunch(const LaunchInfo& launch) {
  std::error_code error;
  // Replaces the whole "launch" object, so members such as "port" must be added after this call.
  document_["launch"] = {{"pluginFile", launch.pluginFile},
                         {"arguments", launch.arguments},
                         {"workingFolder", std::filesystem::current_path(error).string()},
                         {"pid", ::getpid()}};
}

nlohmann::json& RecordWriter::addSync(nlohmann::json sync) {
  auto& syncs = document_["syncs"];
  syncs.push_back(std::move(sync));
  return syncs.back();
}

namespace {

// Writes `text` to `path` through a temporary file beside it and a rename.
bool replaceFile(const std::string& path, const std::string& text) {
  // Beside the target, so the rename stays within one file system; the process id keeps two
  // writers of the same path apart.
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first in the test so that the file is closed even after a short write. It also
  // flushes, so a full disk may show only here.
  if (std::fclose(file) != 0 || !written) {
    std::remove(temporary.c_str());
    return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) std::remove(temporary.c_str());
  return !error;
}

}  // namespace

bool RecordWriter::save() {
  if (path_.empty()) return true;
  // Texts are valid UTF-8 (they come from UTF-16 conversions); replace guards the rest anyway.
  const std::string text = document_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (replaceFile(path_, text)) return true;
  if (!failureReported_) std::fprintf(stderr, "zv-renderer-sim: cannot write the record %s\n", path_.c_str());
  failureReported_ = true;
  return false;
}

std::optional<nlohmann::json> readRecord(const std::string& path) {
  const auto text = os::readWholeFile(path);
  if (!text) return std::nullopt;
  nlohmann::json record = nlohmann::json::parse(*text, nullptr, false);
  if (record.is_discarded()) return std::nullopt;
  return record;
}

bool syncFinished(const nlohmann::json& sync) {
  // The two outcomes a running sync passes through; others, such as "no data" or "error", are
  // endings.
  const std::string outcome = sync.value("outcome", "");
  return outcome != "handshake" && outcome != "data phase";
}

}  // namespace zv::sim
