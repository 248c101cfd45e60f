/*
 * Calls the connector's flat functions and checks what they leave behind in the engine. The
 * material, property and key frame tests pass a connector and a name, then read the engine's
 * bundle, maps and bags directly or compare their JSON dumps. The id and version getters and
 * openRenderer take no connector, so those tests prepare environment variables, an installation or
 * a running renderer first. The renderer tests judge waiting by the sleep total that clock_
 * reports.
 */
#include "sync_connector.h"

#include <gtest/gtest.h>

#include <cstring>

#include "util/client_id.h"
#include "renderer_stand_in.h"
#include "scoped_env.h"
#include "engine/zv_material.h"

using namespace Zv;

namespace {

// The test framework builds a new fixture for each test, so no engine state carries over, and the
// destructor releases the connector even when an ASSERT leaves the test early.
class SyncConnectorTest : public testing::Test {
 protected:
  SyncConnectorTest() : connector_(createConnector()) {}
  ~SyncConnectorTest() override { destroyConnector(connector_); }

  // Gives a reference into the connector, so a check sees the state the preceding calls changed.
  ZvSync& engine() { return connector_->engine; }

  SyncConnector* connector_;
};

class OpenRendererTest : public zv::test::RendererLinkFixture {};

}  // namespace

TEST_F(SyncConnectorTest, TextGettersReturnTheNeededSizeAndCopyOnlyIntoABufferLargeEnough) {
  zv::test::TempDir dir;
  zv::test::ScopedEnv appData("LOCALAPPDATA", dir.str());
  zv::test::ScopedEnv registryFile("ZV_REGISTRY_FILE", dir / "registry.json");
  char id[40];
  // The fill makes any write visible: the id needs 32 characters and a terminator, so a size of 32
  // must leave the first 'x' in place.
  std::memset(id, 'x', sizeof id);
  EXPECT_EQ(getClientId(id, 32), 33u);
  EXPECT_EQ(id[0], 'x') << "a buffer one byte short is left untouched";
  EXPECT_EQ(getClientId(id, 33), 33u);
  EXPECT_EQ(std::string(id), connectorClientId());
  EXPECT_EQ(getClientId(nullptr, 0), 33u);

  zv::test::FakeInstallation installation;
  installation.installComplete("2.7.0.1");
  char16_t version[10];
  std::fill(std::begin(version), std::end(version), u'x');
  EXPECT_EQ(getInstalledVersion(version, 7), 8u);
  EXPECT_EQ(version[0], u'x');
  EXPECT_EQ(getInstalledVersion(version, 8), 8u);
  EXPECT_EQ(std::u16string(version), u"2.7.0.1");
}

TEST_F(SyncConnectorTest, MaterialOperationsReadSlashAsAtAndOnlyTouchTheirKind) {
  setMaterialXml(connector_, u"Wood/Oak", u"<first/>");
  // Both spellings lead to the same key, so this call replaces the first XML and one material
  // remains.
  setMaterialXml(connector_, u"Wood@Oak", u"<second/>");
  ASSERT_EQ(engine().bundle().materials.size(), 1u);
  EXPECT_EQ(engine().bundle().getMaterial(u"Wood@Oak")->toXml(), u"<second/>");

  setMaterialIntProperty(connector_, u"Wood/Oak", u"Layer", 3);  // a raw XML material: nothing
  EXPECT_EQ(engine().bundle().getMaterial(u"Wood@Oak")->toXml(), u"<second/>");

  addMaterialV2(connector_, u"Metal/Steel");
  setMaterialType(connector_, u"Metal/Steel", 6);
  setMaterialFloatProperty(connector_, u"Metal@Steel", u"Roughness", 0.5f);
  setMaterialStringProperty(connector_, u"Metal/Steel", u"map", u"a.png");
  setMaterialXml(connector_, u"Metal/Steel", u"<ignored/>");
  // The cast tells a property material from a raw XML one. The pointer is borrowed from the bundle
  // and is read again after the clear, which has to empty the material in place.
  auto* steel = dynamic_cast<ZvMaterial*>(engine().bundle().getMaterial(u"Metal@Steel").get());
  ASSERT_NE(steel, nullptr);
  EXPECT_EQ(steel->typeIndex(), 6);
  EXPECT_EQ(steel->properties().size(), 2u);
  EXPECT_NE(steel->toXml().find(u"<map>a.png</map>"), std::u16string::npos);
  clearMaterialProperties(connector_, u"Metal/Steel");
  EXPECT_TRUE(steel->properties().empty());
}

TEST_F(SyncConnectorTest, PropertyTargetsNeedTheirEntry) {
  // Neither this value nor the one for target 7 may be stored for later: the light's dump below
  // holds just the 2 set after the light was added.
  setIntProperty(connector_, targetLight, u"Sun", u"Power", 1);  // no light "Sun" yet
  setIntProperty(connector_, 7, u"", u"Power", 1);
  addLightEntity(connector_, u"Sun");
  setIntProperty(connector_, targetLight, u"Sun", u"Power", 2);
  setStringProperty(connector_, targetHeader, u"ignored", u"Note", u"hi");
  // These fractions are exact in binary, so the dumped text has no rounding digits.
  const float color[3] = {1, 0.5f, 0};
  setFloatArrayProperty(connector_, targetScene, u"", u"Color", color, 3);
  EXPECT_EQ(engine().lightEntities.at(u"Sun")->toJson().dump(), R"({"Power":2})");
  EXPECT_EQ(engine().headerBag.toJson().dump(), R"({"Note":"hi"})");
  EXPECT_EQ(engine().sceneEntity.toJson().dump(), R"({"Color":[1.0,0.5,0.0]})");
  clearLightEntities(connector_);
  EXPECT_TRUE(engine().lightEntities.empty());
}

TEST_F(SyncConnectorTest, KeyFramesBelongToExistingAnimationsUnderTargetFour) {
  EXPECT_EQ(addKeyFrame(connector_, targetCameraAnimation, u"Cam", 0.0), -1);
  addCameraAnimation(connector_, u"Cam");
  EXPECT_EQ(addKeyFrame(connector_, targetHeader, u"Cam", 0.0), -1);
  EXPECT_EQ(addKeyFrame(connector_, targetCameraAnimation, u"Cam", 0.0), 0);
  EXPECT_EQ(addKeyFrame(connector_, targetCameraAnimation, u"Cam", 0.5), 1);
  // One key frame value takes five doubles. Here the 42s come out as V, LV and RV and the zeros as
  // LT and RT.
  const double fov[5] = {42, 0, 42, 0, 42};
  setKeyFrameValue(connector_, targetCameraAnimation, u"Cam", u"FOV", 1, fov);
  setKeyFrameValue(connector_, targetCameraAnimation, u"Cam", u"FOV", 2, fov);  // no third key frame
  // Three components of five doubles each: the 15 numbers become three objects in the Position
  // array, with V 1, 2 and 3.
  const double position[15] = {1, 0, 1, 0, 1, 2, 0, 2, 0, 2, 3, 0, 3, 0, 3};
  setKeyFrameVector(connector_, targetCameraAnimation, u"Cam", u"Position", 0, position, 3);
  EXPECT_EQ(engine().cameraAnimations.at(u"Cam")->toJson().dump(),
            R"({"FrameData":[{"Position":[{"LT":0.0,"LV":1.0,"RT":0.0,"RV":1.0,"V":1.0},)"
            R"({"LT":0.0,"LV":2.0,"RT":0.0,"RV":2.0,"V":2.0},{"LT":0.0,"LV":3.0,"RT":0.0,"RV":3.0,"V":3.0}],"T":0.0},)"
            R"({"FOV":[{"LT":0.0,"LV":42.0,"RT":0.0,"RV":42.0,"V":42.0}],"T":0.5}],"Name":"Cam"})");
}

TEST_F(SyncConnectorTest, DisconnectWithoutASuccessfulHandshakeDoesNothing) {
  EXPECT_FALSE(isConnected(connector_));
  disconnect(connector_);
  EXPECT_FALSE(isConnected(connector_));
}

TEST_F(OpenRendererTest, OnlyAnUnknownErrorIsRetriedAfterThreeSeconds) {
  // A renderer that runs but publishes no port: both attempts end in an unknown error.
  renderer_.publishStatus(1);
  EXPECT_EQ(openRenderer(documentPath.data()), 7);
  EXPECT_GE(clock_.slept(), std::chrono::milliseconds(3000));

  // Port 0xFFFF is a network error, returned at once.
  renderer_.publishPort(0xFFFF);
  // The sleep total keeps growing within a test, so the second call is measured as a difference.
  const auto before = clock_.slept();
  EXPECT_EQ(openRenderer(documentPath.data()), 8);
  EXPECT_LT(clock_.slept() - before, std::chrono::milliseconds(3000));
}

// Both attempts wait within the limits the first one started, so the retry adds its pause and
// one more look, never a second full wait.
TEST_F(OpenRendererTest, TheRetryWaitsWithinTheFirstAttemptsLimits) {
  using namespace std::chrono_literals;
  // The expected sleep is compared exactly, so a changed poll interval or pause shows up here.
  struct Case {
    const char* setting;
    int16_t status;  // the running renderer's, for good
    std::chrono::milliseconds slept;
  };
  const Case cases[] = {
      {"ZV_RENDERER_READY_TIMEOUT_MS", 3, 3000ms + 3000ms},           // never ready: the wait, the pause
      {"ZV_RENDERER_ATTACH_TIMEOUT_MS", 1, 3000ms + 3000ms + 300ms},  // never attaches: and one poll
  };
  for (const auto& c : cases) {
    // Both cases share one fixture object, so the link state of the previous case has to go before
    // the next renderer starts.
    resetLink();
    zv::test::ScopedEnv timeout(c.setting, "3000");
    runRenderer(c.status);
    const auto before = clock_.slept();
    EXPECT_EQ(openRenderer(documentPath.data()), 7) << c.setting;
    // For the attach case this is 3000 for the wait, 3000 for the pause and 300 for one poll, 6300
    // ms; a second full wait would add about 3000 more.
    EXPECT_EQ(clock_.slept() - before, c.slept) << c.setting;
  }
}
