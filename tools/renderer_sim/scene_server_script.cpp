/*
 * Turns the "sceneServer" member of a behaviour script into a SceneServerBehaviour and looks up
 * faults and answers in the result. Parsing descends from the script object through its lists to
 * single entries, and the member path grows on the way, so a ScriptError can say where the problem
 * lies, as in "sceneServer.faults[0].at". The lookups count nothing themselves: the caller numbers
 * requests and queries and passes the numbers in.
 */
#include "scene_server_script.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "scripted_behaviour.h"

namespace zv::sim {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& member, const std::string& problem) {
  throw ScriptError("behaviour script: \"sceneServer." + member + "\" " + problem);
}

// The type test must come first, because get on a string would throw the library's own error
// instead of ScriptError. `high` must not be negative, since the unsigned comparison casts it to
// uint64_t.
int64_t integerIn(const json& value, const std::string& member, int64_t low, int64_t high) {
  if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(high)) ||
      value.get<int64_t>() < low || value.get<int64_t>() > high)
    fail(member, "must be an integer in " + std::to_string(low) + ".." + std::to_string(high));
  return value.get<int64_t>();
}

std::string text(const json& value, const std::string& member) {
  if (!value.is_string()) fail(member, "must be a string");
  return value.get<std::string>();
}

SceneAnswer answer(const json& value, const std::string& member) {
  if (value.is_string()) return {200, {value.get<std::string>()}};
  if (value.is_number()) return {static_cast<int>(integerIn(value, member, 100, 599)), {}};
  if (!value.is_array()) fail(member, "must be a text, a list of texts or an HTTP status");
  SceneAnswer listed;
  for (const json& entry : value) listed.texts.push_back(text(entry, member));
  return listed;
}

std::vector<SceneAnswer> states(const json& value) {
  // answerTo relies on at least one entry, so an empty list is refused here.
  if (!value.is_array() || value.empty()) fail("states", "must be a non-empty array");
  std::vector<SceneAnswer> answers;
  for (size_t i = 0; i < value.size(); ++i) answers.push_back(answer(value[i], "states[" + std::to_string(i) + "]"));
  return answers;
}

SceneFault::Kind faultKind(const std::string& name, const std::string& member) {
  if (name == "status") return SceneFault::Kind::Status;
  if (name == "delay") return SceneFault::Kind::Delay;
  if (name == "close") return SceneFault::Kind::Close;
  if (name == "garbage") return SceneFault::Kind::Garbage;
  if (name == "wrongVersion") return SceneFault::Kind::WrongVersion;
  if (name == "die") return SceneFault::Kind::Die;
  fail(member, "must be \"status\", \"delay\", \"close\", \"garbage\", \"wrongVersion\" or \"die\"");
}

SceneFault fault(const json& value, const std::string& where) {
  // Without this check a missing "at" or "do" would quietly leave the defaults, request 1 and
  // Status.
  if (!value.is_object() || !value.contains("at") || !value.contains("do")) fail(where, "must hold \"at\" and \"do\"");
  SceneFault parsed;
  for (const auto& [member, field] : value.items()) {
    const std::string path = where + "." + member;
    if (member == "at") parsed.at = integerIn(field, path, 1, std::numeric_limits<int32_t>::max());
    else if (member == "target") parsed.target = text(field, path);
    else if (member == "do") parsed.kind = faultKind(text(field, path), path);
    else if (member == "status") parsed.status = static_cast<int>(integerIn(field, path, 100, 599));
    else if (member == "ms") parsed.delay = std::chrono::milliseconds(integerIn(field, path, 0, INT32_MAX));
    else if (member == "onwards" && field.is_boolean()) parsed.onwards = field.get<bool>();
    else fail(path, "is not a fault member of that type");
  }
  return parsed;
}

std::vector<SceneFault> faults(const json& value) {
  if (!value.is_array()) fail("faults", "must be an array");
  std::vector<SceneFault> parsed;
  for (size_t i = 0; i < value.size(); ++i) parsed.push_back(fault(value[i], "faults[" + std::to_string(i) + "]"));
  return parsed;
}

}  // namespace

std::optional<SceneFault> SceneServerBehaviour::faultAt(int64_t request, const std::string& target,
                                                        int64_t ofTarget) const {
  for (const SceneFault& fault : faults) {
    if (!fault.target.empty() && fault.target != target) continue;
    // With {"at": 2, "target": "set"} before {"at": 3, "onwards": true}, request 5 matches the
    // first entry if it is the second "set", and the second entry if it is a "query", because 5 >
    // 3.
    const int64_t number = fault.target.empty() ? request : ofTarget;
    if (number == fault.at || (fault.onwards && number > fault.at)) return fault;
  }
  return std::nullopt;
}

const SceneAnswer& SceneServerBehaviour::answerTo(size_t query) const {
  // With three states, query 7 gives min(7, 2) = 2, the last one. An empty list would make size()
  // - 1 wrap round. The reference stays valid only while `states` is unchanged.
  return states[std::min(query, states.size() - 1)];
}

SceneServerBehaviour parseSceneServerBehaviour(const json& script) {
  if (!script.is_object()) fail("", "must be a JSON object");
  // Starts from the defaults, so a given "states" replaces the built-in "OK" list instead of
  // extending it. meshArrays has no script member and stays false here.
  SceneServerBehaviour behaviour;
  for (const auto& [member, value] : script.items()) {
    if (member == "version") behaviour.version = text(value, member);
    else if (member == "sessionHeader") behaviour.sessionHeader = text(value, member);
    else if (member == "states") behaviour.states = states(value);
    else if (member == "faults") behaviour.faults = faults(value);
    else fail(member, "is not a scene server member");
  }
  return behaviour;
}

}  // namespace zv::sim
