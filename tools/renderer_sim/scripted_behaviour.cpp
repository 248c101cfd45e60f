/*
 * Reads a behaviour script from disk and turns it into a checked Behaviour. loadBehaviour parses
 * the text and hands the JSON to parseBehaviour, which starts from the defaults and passes each
 * member to apply; apply picks the converter for that name, and "sceneServer" goes to its own
 * parser. Converters either return a value in range or throw ScriptError, so no half-parsed
 * Behaviour reaches the caller. Rules that involve the finished result are checked after the last
 * member.
 */
#include "scripted_behaviour.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "os/whole_file.h"

namespace zv::sim {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& member, const std::string& problem) {
  throw ScriptError("behaviour script: \"" + member + "\" " + problem);
}

int64_t integerIn(const json& value, const std::string& member, int64_t low, int64_t high) {
  if (!value.is_number_integer()) fail(member, "must be an integer");
  // A number above INT64_MAX arrives unsigned and must not wrap into range.
  if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(high))
    fail(member, "must lie in " + std::to_string(low) + ".." + std::to_string(high));
  // Negative numbers are stored signed and skip the unsigned test above. Without that test
  // 18446744073709551615 would convert to -1 here and pass as a status in INT16_MIN..INT16_MAX.
  const auto number = value.get<int64_t>();
  if (number < low || number > high) fail(member, "must lie in " + std::to_string(low) + ".." + std::to_string(high));
  return number;
}

// Zero is allowed and means no wait; the upper bound is 2147483647 ms, a little under 25 days. A
// member that needs a higher minimum has to check it separately, as parseBehaviour does for
// idleTimeoutMs.
std::chrono::milliseconds duration(const json& value, const std::string& member) {
  return std::chrono::milliseconds(integerIn(value, member, 0, std::numeric_limits<int32_t>::max()));
}

bool flag(const json& value, const std::string& member) {
  if (!value.is_boolean()) fail(member, "must be true or false");
  return value.get<bool>();
}

std::string word(const json& value, const std::string& member) {
  if (!value.is_string()) fail(member, "must be a string");
  return value.get<std::string>();
}

std::vector<StatusStep> statusSequence(const json& value) {
  // An empty array is accepted and gives an empty sequence, the same as leaving the member out.
  if (!value.is_array()) fail("statusSequence", "must be an array");
  std::vector<StatusStep> steps;
  for (size_t i = 0; i < value.size(); ++i) {
    const std::string where = "statusSequence[" + std::to_string(i) + "]";
    const json& step = value[i];
    // The size tests catch misspelt keys: {"status": 3, "hold": 500} has two members but no
    // "holdMs" and is refused, while {"status": 3} passes with a hold of 0. They also have to
    // precede step["status"], because operator[] on a const object requires the key to exist.
    if (!step.is_object() || !step.contains("status") || step.size() > 2 || (step.size() == 2 && !step.contains("holdMs")))
      fail(where, "must be {\"status\": n, \"holdMs\": ms}");
    StatusStep parsed;
    parsed.status = static_cast<int16_t>(integerIn(step["status"], where + ".status", INT16_MIN, INT16_MAX));
    if (step.contains("holdMs")) parsed.hold = duration(step["holdMs"], where + ".holdMs");
    steps.push_back(parsed);
  }
  return steps;
}

AttachResponse attachResponse(const json& value) {
  const std::string text = word(value, "attachResponse");
  if (text == "accept") return AttachResponse::Accept;
  if (text == "cancel") return AttachResponse::Cancel;
  if (text == "ignore") return AttachResponse::Ignore;
  if (text == "garbage") return AttachResponse::Garbage;
  fail("attachResponse", "must be \"accept\", \"cancel\", \"ignore\" or \"garbage\"");
}

// A string selects one of the named kinds, and everything else must be an int32 to be sent as the
// status. The 0 beside the named kinds is only a filler, as `status` counts for Kind::Status
// alone.
HandshakeAnswer handshakeAnswer(const json& value) {
  if (value.is_string()) {
    if (value == "garbage") return {HandshakeAnswer::Kind::Garbage, 0};
    if (value == "hangup") return {HandshakeAnswer::Kind::Hangup, 0};
    if (value == "silent") return {HandshakeAnswer::Kind::Silent, 0};
    fail("handshakeAnswer", "must be an int32, \"garbage\", \"hangup\" or \"silent\"");
  }
  const auto status = integerIn(value, "handshakeAnswer", INT32_MIN, INT32_MAX);
  return {HandshakeAnswer::Kind::Status, static_cast<int32_t>(status)};
}

// Only the mode is read here. "ackDelayMs" and "ackLimit" are members of their own, accepted with
// every mode and in any order.
AckMode ackMode(const json& value) {
  const std::string text = word(value, "ackMode");
  if (text == "normal") return AckMode::Normal;
  if (text == "missing") return AckMode::Missing;
  if (text == "late") return AckMode::Late;
  if (text == "partial") return AckMode::Partial;
  if (text == "garbage") return AckMode::Garbage;
  fail("ackMode", "must be \"normal\", \"missing\", \"late\", \"partial\" or \"garbage\"");
}

// Step::None has no spelling in a script; leaving the member out is how to ask for no crash.
Step scriptedStep(const json& value, const std::string& member) {
  const std::string text = word(value, member);
  if (text == "attach") return Step::Attach;
  if (text == "handshake") return Step::Handshake;
  if (text == "dataPhase") return Step::DataPhase;
  fail(member, "must be \"attach\", \"handshake\" or \"dataPhase\"");
}

// Sets the member; false when there is no member of that name.
bool apply(Behaviour& b, const std::string& member, const json& value) {
  // False means only that the name is unknown, since a bad value throws from its converter. The
  // range given to integerIn must fit the field, or the cast would change the number: a
  // portOverride of 70000 is refused here instead of becoming 4464. A new member needs a branch in
  // this chain, otherwise parseBehaviour rejects scripts that use it.
  if (member == "statusSequence") b.statusSequence = statusSequence(value);
  else if (member == "neverReady") b.neverReady = flag(value, member);
  else if (member == "busyRendering") b.busyRendering = flag(value, member);
  else if (member == "portOverride") b.portOverride = static_cast<uint16_t>(integerIn(value, member, 0, 65535));
  else if (member == "attachResponse") b.attachResponse = attachResponse(value);
  else if (member == "attachDelayMs") b.attachDelay = duration(value, member);
  else if (member == "handshakeAnswer") b.handshakeAnswer = handshakeAnswer(value);
  else if (member == "ackMode") b.ackMode = ackMode(value);
  else if (member == "ackDelayMs") b.ackDelay = duration(value, member);
  else if (member == "ackLimit") b.ackLimit = static_cast<int32_t>(integerIn(value, member, 0, INT32_MAX));
  else if (member == "shrinkBulk") b.shrinkBulk = flag(value, member);
  else if (member == "dieAt") b.dieAt = scriptedStep(value, member);
  else if (member == "idleTimeoutMs") b.idleTimeout = duration(value, member);
  else if (member == "startUpdater") b.startUpdater = flag(value, member);
  else if (member == "updaterHoldMs") b.updaterHold = duration(value, member);
  else if (member == "exitAfterAttach") b.exitAfterAttach = flag(value, member);
  else if (member == "exitAfterSyncs") b.exitAfterSyncs = static_cast<int32_t>(integerIn(value, member, 0, INT32_MAX));
  else if (member == "brief") b.brief = flag(value, member);
  else if (member == "record") b.record = word(value, member);
  else if (member == "sceneServer") b.sceneServer = parseSceneServerBehaviour(value);
  else return false;
  return true;
}

}  // namespace

Behaviour parseBehaviour(const json& script) {
  if (!script.is_object()) throw ScriptError("behaviour script: must be a JSON object");
  Behaviour behaviour;
  for (const auto& [member, value] : script.items()) {
    // Unknown members are refused so a misspelt one is not silently ignored.
    if (!apply(behaviour, member, value)) fail(member, "is not a behaviour member");
  }
  // This waits until the loop is done because either member may come first. Only two true values
  // clash; "neverReady": false beside "busyRendering": true is fine.
  if (behaviour.neverReady && behaviour.busyRendering) fail("busyRendering", "cannot be combined with \"neverReady\"");
  if (behaviour.idleTimeout.count() == 0) fail("idleTimeoutMs", "must be at least 1");
  return behaviour;
}

void dieAsScripted() {
  std::fprintf(stderr, "zv-renderer-sim: dying as scripted\n");
  // _Exit runs no atexit handlers and need not flush open streams, so output still buffered
  // elsewhere can be lost. The message above goes to stderr, which is not held back in a full
  // buffer.
  std::_Exit(3);
}

Behaviour loadBehaviour(const std::string& path) {
  const auto text = os::readWholeFile(path);
  if (!text) throw ScriptError("behaviour script: cannot read " + path);
  // The false argument turns off parse exceptions, so malformed text comes back as a discarded
  // value. It must be tested before parseBehaviour, which would report it as a missing object and
  // not name the file.
  const json script = json::parse(*text, nullptr, false);
  if (script.is_discarded()) throw ScriptError("behaviour script: " + path + " is not JSON");
  Behaviour behaviour = parseBehaviour(script);
  // For the script /tmp/run/a.json, "out.json" becomes /tmp/run/out.json, while an absolute path
  // is kept as written. An absent record must be skipped, because joining it would yield the
  // folder itself and the field would no longer be empty. Callers of parseBehaviour alone get the
  // path unresolved.
  if (!behaviour.record.empty() && std::filesystem::path(behaviour.record).is_relative())
    behaviour.record = (std::filesystem::path(path).parent_path() / behaviour.record).string();
  return behaviour;
}

}  // namespace zv::sim
