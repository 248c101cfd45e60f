// How the stand-in's scene server behaves: the member "sceneServer" of the behaviour script.
// Every member is optional; {} (or no member at all) is a well-behaved server that answers every
// query with "OK".
//
//   "version": text            body of GET /protocol_version ("126")
//   "sessionHeader": text      value of the response header server_session_id (none without it)
//   "states": [...]            the answers to queries in turn, the last one repeated: a text
//                              ("WAIT") is a response holding it, a list of texts (["A"], []) that
//                              list, an integer that HTTP status with no body (["WAIT", "OK"])
//   "faults": [{"at": n, "target": "set", "do": "status" | "delay" | "close" | "garbage" |
//               "wrongVersion" | "die", "status": 500, "ms": 300, "onwards": false}, ...]
//                              at the n-th request (counted from 1 over every request, version
//                              checks included, or with "target" over the requests to that target
//                              only: "/protocol_version", "set", "delete", "fence", "query"; with
//                              "onwards" also every later one): answer "status" with no body; wait
//                              "ms" before the usual answer; close without an answer; answer 200
//                              with bytes that mean nothing; answer as a server of protocol 125
//                              (version body and responses); close without an answer and stop
//                              listening, so that later connections are refused
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zv::sim {

struct SceneAnswer {
  int status = 200;                // other than 200: that status, no body
  std::vector<std::string> texts;  // the response's texts (status 200)
};

struct SceneFault {
  enum class Kind { Status, Delay, Close, Garbage, WrongVersion, Die };
  int64_t at = 1;
  std::string target;  // empty: every request counts
  bool onwards = false;
  Kind kind = Kind::Status;
  int status = 500;
  std::chrono::milliseconds delay{0};
};

struct SceneServerBehaviour {
  std::string version = "126";
  std::optional<std::string> sessionHeader;
  std::vector<SceneAnswer> states{SceneAnswer{200, {"OK"}}};
  std::vector<SceneFault> faults;
  // A set's record also keeps each mesh's points and normals, not only their counts (a launched
  // stand-in does unless its script is "brief").
  bool meshArrays = false;

  // The fault scripted for the request numbered `request` (from 1), which is the `ofTarget`-th
  // request to `target`; empty for none. The first matching entry wins.
  std::optional<SceneFault> faultAt(int64_t request, const std::string& target = {}, int64_t ofTarget = 0) const;
  // The answer to the query numbered `query` (from 0).
  const SceneAnswer& answerTo(size_t query) const;
};

// ScriptError (scripted_behaviour.h) naming the member at fault.
SceneServerBehaviour parseSceneServerBehaviour(const nlohmann::json& script);

}  // namespace zv::sim
