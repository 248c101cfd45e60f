// Reading the behaviour script.
#include "scripted_behaviour.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "temp_dir.h"

using nlohmann::json;
using zv::sim::AckMode;
using zv::sim::AttachResponse;
using zv::sim::HandshakeAnswer;
using zv::sim::parseBehaviour;
using zv::sim::ScriptError;

// Checks how a JSON script becomes a Behaviour: the defaults of an empty script, each kind of
// value that is accepted, and the errors for those that are not. Most tests pass JSON straight to
// parseBehaviour; the last two use loadBehaviour on files in a temporary folder, which adds path
// handling and file errors. This first test pins the defaults, which a script relies on for each
// member it leaves out.
TEST(ScriptedBehaviour, EmptyScriptIsTheWellBehavedRenderer) {
  const auto b = parseBehaviour(json::object());
  EXPECT_TRUE(b.statusSequence.empty());
  EXPECT_FALSE(b.neverReady || b.busyRendering || b.startUpdater || b.exitAfterAttach || b.brief || b.shrinkBulk);
  EXPECT_EQ(b.dieAt, zv::sim::Step::None);
  // Port 0 is inside the accepted range, so "not set" needs an empty optional rather than a
  // special number.
  EXPECT_FALSE(b.portOverride.has_value());
  EXPECT_EQ(b.attachResponse, AttachResponse::Accept);
  EXPECT_EQ(b.handshakeAnswer.kind, HandshakeAnswer::Kind::Status);
  EXPECT_EQ(b.handshakeAnswer.status, 0);
  EXPECT_EQ(b.ackMode, AckMode::Normal);
  EXPECT_EQ(b.exitAfterSyncs, 0);
  EXPECT_TRUE(b.record.empty());
}

// Gives the members values other than their defaults, so one that is parsed but not stored would
// be noticed. "neverReady" is absent because it cannot be combined with "busyRendering".
TEST(ScriptedBehaviour, ReadsEveryMember) {
  const auto b = parseBehaviour(json::parse(R"({
    "statusSequence": [{"status": 3, "holdMs": 250}, {"status": -1}],
    "busyRendering": true, "portOverride": 65535, "attachResponse": "cancel", "attachDelayMs": 20,
    "handshakeAnswer": "garbage", "ackMode": "partial", "ackLimit": 4, "ackDelayMs": 7, "idleTimeoutMs": 900,
    "startUpdater": true, "updaterHoldMs": 1500, "exitAfterAttach": true, "exitAfterSyncs": 2, "brief": true,
    "shrinkBulk": true, "dieAt": "handshake", "record": "/tmp/r.json"})"));
  // The elements are indexed next, so a wrong size has to end the test here.
  ASSERT_EQ(b.statusSequence.size(), 2u);
  EXPECT_EQ(b.statusSequence[0].status, 3);
  EXPECT_EQ(b.statusSequence[0].hold.count(), 250);
  EXPECT_EQ(b.statusSequence[1].status, -1);
  // The second entry has no "holdMs", which means a hold of 0; "status" has no such default and
  // must be given.
  EXPECT_EQ(b.statusSequence[1].hold.count(), 0);
  EXPECT_TRUE(b.busyRendering);
  EXPECT_EQ(b.portOverride, 65535);
  EXPECT_EQ(b.attachResponse, AttachResponse::Cancel);
  EXPECT_EQ(b.attachDelay.count(), 20);
  EXPECT_EQ(b.handshakeAnswer.kind, HandshakeAnswer::Kind::Garbage);
  EXPECT_EQ(b.ackMode, AckMode::Partial);
  EXPECT_EQ(b.ackLimit, 4);
  EXPECT_EQ(b.ackDelay.count(), 7);
  EXPECT_EQ(b.idleTimeout.count(), 900);
  EXPECT_TRUE(b.startUpdater);
  EXPECT_EQ(b.updaterHold.count(), 1500);
  EXPECT_TRUE(b.exitAfterAttach);
  EXPECT_EQ(b.exitAfterSyncs, 2);
  EXPECT_TRUE(b.brief);
  EXPECT_TRUE(b.shrinkBulk);
  EXPECT_EQ(b.dieAt, zv::sim::Step::Handshake);
  EXPECT_EQ(b.record, "/tmp/r.json");
}

// One member takes two forms: a word selects the kind of misbehaviour, while an integer keeps the
// kind Status and is stored as the number to answer.
TEST(ScriptedBehaviour, HandshakeAnswerIsAnyInt32OrAWord) {
  EXPECT_EQ(parseBehaviour(json{{"handshakeAnswer", "hangup"}}).handshakeAnswer.kind, HandshakeAnswer::Kind::Hangup);
  EXPECT_EQ(parseBehaviour(json{{"handshakeAnswer", "silent"}}).handshakeAnswer.kind, HandshakeAnswer::Kind::Silent);
  // The lowest 32-bit value must be accepted. It is written as a long long because 2147483648 does
  // not fit a 32-bit int before the minus sign is applied.
  const auto unlisted = parseBehaviour(json{{"handshakeAnswer", -2147483648LL}}).handshakeAnswer;
  EXPECT_EQ(unlisted.kind, HandshakeAnswer::Kind::Status);
  EXPECT_EQ(unlisted.status, INT32_MIN);
}

TEST(ScriptedBehaviour, ReadsTheFaultsOfEachStep) {
  EXPECT_EQ(parseBehaviour(json{{"attachResponse", "garbage"}}).attachResponse, AttachResponse::Garbage);
  EXPECT_EQ(parseBehaviour(json{{"ackMode", "garbage"}}).ackMode, AckMode::Garbage);
  const std::pair<const char*, zv::sim::Step> steps[] = {{"attach", zv::sim::Step::Attach},
                                                         {"handshake", zv::sim::Step::Handshake},
                                                         {"dataPhase", zv::sim::Step::DataPhase}};
  // The word is added to the failure message, since the loop would otherwise not show which step
  // went wrong.
  for (const auto& [word, step] : steps) EXPECT_EQ(parseBehaviour(json{{"dieAt", word}}).dieAt, step) << word;
}

// Each pair holds a script and a part of the error it must cause, usually the member's name, so
// that whoever wrote the script can find the mistake. Several numbers sit just past a limit: 65536
// would become 0 if cut to 16 bits, as would 4294967296 in 32 bits. Errors inside a list also give
// the index, as in "statusSequence[1].status".
TEST(ScriptedBehaviour, RefusesWhatItCannotFollowNamingTheMember) {
  const char* const cases[][2] = {
      {R"([])", "must be a JSON object"},
      {R"({"ackMod": "normal"})", "\"ackMod\" is not a behaviour member"},
      {R"({"ackMode": "sometimes"})", "\"ackMode\" must be"},
      {R"({"handshakeAnswer": "maybe"})", "\"handshakeAnswer\" must be"},
      {R"({"handshakeAnswer": 4294967296})", "\"handshakeAnswer\" must lie in"},
      {R"({"handshakeAnswer": 1.5})", "\"handshakeAnswer\" must be an integer"},
      {R"({"portOverride": 65536})", "\"portOverride\" must lie in 0..65535"},
      {R"({"portOverride": -1})", "\"portOverride\" must lie in"},
      {R"({"attachDelayMs": -5})", "\"attachDelayMs\" must lie in"},
      {R"({"attachResponse": true})", "\"attachResponse\" must be a string"},
      {R"({"brief": "yes"})", "\"brief\" must be true or false"},
      {R"({"statusSequence": {"status": 1}})", "\"statusSequence\" must be an array"},
      {R"({"statusSequence": [{"status": 1, "hold": 5}]})", "\"statusSequence[0]\" must be"},
      {R"({"statusSequence": [{"holdMs": 5}]})", "\"statusSequence[0]\" must be"},
      {R"({"statusSequence": [{"status": 1}, {"status": 40000}]})", "\"statusSequence[1].status\" must lie in"},
      {R"({"neverReady": true, "busyRendering": true})", "cannot be combined"},
      {R"({"idleTimeoutMs": 0})", "\"idleTimeoutMs\" must be at least 1"},
      {R"({"record": 5})", "\"record\" must be a string"},
      {R"({"dieAt": "later"})", "\"dieAt\" must be \"attach\", \"handshake\" or \"dataPhase\""},
      {R"({"shrinkBulk": 1})", "\"shrinkBulk\" must be true or false"},
  };
  for (const auto& [script, errorPart] : cases) {
    try {
      parseBehaviour(json::parse(script));
      // Reached when the parser did not throw, which is the failure this test looks for.
      ADD_FAILURE() << script << ": accepted";
    } catch (const ScriptError& error) {
      // Looks for the expected part anywhere in the text, so the rest of the wording can change
      // freely.
      EXPECT_NE(std::string(error.what()).find(errorPart), std::string::npos) << script << ": " << error.what();
    }
  }
}

// A relative record path counts from the script's own folder, not the working directory:
// "out/record.json" in scripts/a.json becomes scripts/out/record.json under the temporary folder.
// An absolute path is kept as it is.
TEST(ScriptedBehaviour, LoadTakesARelativeRecordPathFromTheScriptsFolder) {
  zv::test::TempDir dir;
  const std::string relative = dir.write("scripts/a.json", R"({"record": "out/record.json"})");
  const std::string absolute = dir.write("b.json", R"({"record": "/elsewhere/record.json"})");
  EXPECT_EQ(zv::sim::loadBehaviour(relative).record, dir / "scripts/out/record.json");
  EXPECT_EQ(zv::sim::loadBehaviour(absolute).record, "/elsewhere/record.json");
}

// A missing file and text that breaks off inside "true" must both surface as ScriptError, so
// callers need to catch just one type and never the JSON library's own exception.
TEST(ScriptedBehaviour, LoadRefusesAMissingFileOrText) {
  zv::test::TempDir dir;
  EXPECT_THROW(zv::sim::loadBehaviour(dir / "missing.json"), ScriptError);
  EXPECT_THROW(zv::sim::loadBehaviour(dir.write("bad.json", "{\"brief\": tr")), ScriptError);
}
