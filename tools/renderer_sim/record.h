// The decoded record of everything the stand-in received, kept as one JSON document and written
// to a file after each message, so a test (another process) can read it at any moment. The file
// is replaced atomically (a temporary file, then rename): a reader never sees half of it.
//
//   {
//     "launch": {"pluginFile", "arguments":[...], "workingFolder", "pid", "port", "publishedPort",
//                "updaterPid" (only with "startUpdater")},
//     "statusHistory": [0, 1, 4, ...],         every status written to the status mapping
//     "attach": [{"path"}],                    message 3, in arrival order
//     "syncs": [{"command", "syncName", "answer", "outcome", "complete", "acks", ...}],
//     "notifications": [{"message": 4|5|6|14|18, ...decoded fields}],
//     "emptyConnections": n,                   connections closed before any byte
//     "errors": ["text", ...]                  everything malformed or failed, in order
//   }
//
// A sync holds, as far as it got: "formatVersion", "header" (parsed JSON, or "headerText"),
// "materials", "instances", "usedMeshCount", "meshes", "instancePaths" (command 11; parsed JSON)
// and "error". README.md describes every member. Used by the stand-in's one thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zv::sim {

// What the launcher was started with.
struct LaunchInfo {
  std::string pluginFile;
  std::vector<std::string> arguments;
};

class RecordWriter {
 public:
  // `path` empty: the record is kept in memory only.
  explicit RecordWriter(std::string path);

  nlohmann::json& document() { return document_; }
  // Sets "launch" to the launch and this process: "pluginFile", "arguments", "workingFolder", "pid".
  void setLaunch(const LaunchInfo& launch);
  void addStatus(int16_t status) { document_["statusHistory"].push_back(status); }
  void addAttach(const std::string& path) { document_["attach"].push_back({{"path", path}}); }
  // A new sync entry; the reference stays valid until the next `addSync`.
  nlohmann::json& addSync(nlohmann::json sync);
  void addNotification(nlohmann::json notification) { document_["notifications"].push_back(std::move(notification)); }
  void addEmptyConnection() { document_["emptyConnections"] = document_["emptyConnections"].get<int>() + 1; }
  void addError(const std::string& text) { document_["errors"].push_back(text); }

  // Writes the file (when there is a path). False when it cannot be written; the stand-in goes on
  // (the first failure is reported on standard error).
  bool save();

 private:
  std::string path_;
  nlohmann::json document_;
  bool failureReported_ = false;
};

// The record file as it stands; empty when it does not exist (yet) or cannot be parsed.
std::optional<nlohmann::json> readRecord(const std::string& path);

// True once a sync's record is final: the stand-in saves it after accepting the handshake and
// again when the sync ends, and a reader may come in between (the plug-in's last acknowledgement
// can arrive before the stand-in has written its outcome).
bool syncFinished(const nlohmann::json& sync);

}  // namespace zv::sim
