// The host against a renderer that fails it at each step of a sync, as the behaviour script says:
// it crashes, stays silent or answers garbage at the attach, the handshake or the data phase, or
// empties the bulk object under the plug-in. Whatever it does, the host lives on (a signal would
// end this test's process), reports a result code and leaves no shared memory of its own behind.
#include <gtest/gtest.h>

#include "live_renderer.h"
#include "util/result_codes.h"
#include "util/zv_constants.h"

using namespace Zv;
using nlohmann::json;

namespace {

struct FaultCase {
  const char* name;
  json script;
  int32_t result;       // as the session reports it
  const char* outcome;  // the stand-in's record of the sync; null when none reached it
};

class MisbehavingRendererTest : public zv::test::LiveRendererTest, public testing::WithParamInterface<FaultCase> {
 protected:
  // Attach, handshake and data phase of a scene with one object, as the session runs them: the
  // first failing step's result code, and for a failed data phase the one the session gives it.
  int32_t sync() {
    if (const int32_t attached = attach(); attached != resultSuccess) return attached;
    SyncConnector* connector = createConnector();
    setSceneName(connector, documentPath().c_str());
    setMaterialVersion(connector, 1);
    addMaterialV2(connector, u"Red");
    const float triangle[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    beginObjectFlagged(connector, u"Cube", identityMatrix.data(), u"Cube", true);
    addMeshData(connector, u"Red", 1, triangle, nullptr, nullptr, 4);
    finishObject(connector);
    int32_t result = beginSync(connector);
    if (result == resultSuccess) result = sendScene(connector) ? resultSuccess : resultNetworkError;
    disconnect(connector);
    destroyConnector(connector);
    return result;
  }

  // The objects under the test's prefix that are not the renderer's status and port mappings.
  std::vector<std::string> objectsNotTheRenderers() const {
    std::vector<std::string> others;
    for (const auto& name : prefix_.objectsUnderPrefix()) {
      const std::string mapping = name.substr(prefix_.prefix().size());
      if (mapping != statusMappingName && mapping != portMappingName) others.push_back(name);
    }
    return others;
  }

  // The outcome of the stand-in's last sync ("" when there was none), once it reads `expected`
  // (the stand-in records it as it ends the sync, which may be after the host has moved on).
  static std::string lastOutcome(const json& record) {
    const json syncs = record.value("syncs", json::array());
    return syncs.empty() ? std::string() : syncs.back().value("outcome", std::string());
  }
  std::string outcomeOnceItIs(const std::string& expected) const {
    return lastOutcome(recordWhen([&](const json& r) { return lastOutcome(r) == expected; }));
  }
};

TEST_P(MisbehavingRendererTest, TheHostSurvivesReportsTheFailureAndLeavesNoMappingOfItsOwn) {
  const FaultCase& c = GetParam();
  zv::test::ScopedEnv readyTimeout("ZV_RENDERER_READY_TIMEOUT_MS", "1500");
  zv::test::ScopedEnv attachTimeout("ZV_RENDERER_ATTACH_TIMEOUT_MS", "600");
  zv::test::ScopedEnv ackTimeout("ZV_ACK_TIMEOUT_MS", "500");
  install(c.script);
  EXPECT_EQ(sync(), c.result);
  const std::string outcome = c.outcome ? c.outcome : "";
  EXPECT_EQ(outcomeOnceItIs(outcome), outcome);
  EXPECT_EQ(objectsNotTheRenderers(), std::vector<std::string>{});
}

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Renderer, MisbehavingRendererTest,
    testing::Values(
        // The dead renderer's mappings went with it: the retry launches it again, and the new
        // one is not ready in the time left.
        FaultCase{"DiesAtAttach", {{"dieAt", "attach"}}, resultUnknownError, nullptr},
        FaultCase{"SilentAtAttach", {{"attachResponse", "ignore"}}, resultUnknownError, nullptr},
        FaultCase{"GarbageAtAttach", {{"attachResponse", "garbage"}}, resultUnknownError, nullptr},
        FaultCase{"DiesAtHandshake", {{"dieAt", "handshake"}}, resultUnknownError, "died at the handshake"},
        FaultCase{"SilentAtHandshake", {{"handshakeAnswer", "silent"}}, resultUnknownError, "unanswered"},
        FaultCase{"GarbageAtHandshake", {{"handshakeAnswer", "garbage"}}, resultUnknownError, "garbage answer"},
        FaultCase{"DiesInTheDataPhase", {{"dieAt", "dataPhase"}}, resultNetworkError, "died in the data phase"},
        FaultCase{"SilentInTheDataPhase", {{"ackMode", "missing"}}, resultNetworkError, "acks withheld"},
        FaultCase{"GarbageInTheDataPhase", {{"ackMode", "garbage"}}, resultNetworkError, "garbage ack"},
        // The plug-in fails its next block and closes; the stand-in, reading on, sees the close.
        FaultCase{"ShrinksTheBulkObject", {{"shrinkBulk", true}}, resultNetworkError, "error"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
