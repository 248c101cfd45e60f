// Scene cameras, the view camera and the camera animation end to end: a session opened on a
// document built in code, against the renderer stand-in running as a real process. Each message
// is compared, as the stand-in decoded it, with a value written out from the rules: positions
// in centimetres as (z, x, y), forward the Z axis, up the Y axis, the lens's field of view.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <unordered_map>

#include "base_document.h"
#include "conversion/cameras/camera_animation.h"
#include "conversion/cameras/scene_cameras.h"
#include "host_camera.h"
#include "host_object.h"
#include "host_rotation.h"
#include "live_renderer.h"
#include "session/session_tag.h"
#include "session/sync_session.h"

namespace {

using cinema::HostObject;
using cinema::HostTime;
using cinema::Vec3;
using nlohmann::json;

// Numbers within `tolerance` (the stand-in decodes floats), everything else equal.
void expectNear(const json& actual, const json& expected, const std::string& path = "$") {
  if (expected.is_number()) {
    ASSERT_TRUE(actual.is_number()) << path << ": " << actual;
    EXPECT_NEAR(actual.get<double>(), expected.get<double>(), 1e-4) << path;
  } else if (expected.is_array() || expected.is_object()) {
    ASSERT_EQ(actual.type(), expected.type()) << path << ": " << actual;
    ASSERT_EQ(actual.size(), expected.size()) << path << ": " << actual;
    if (expected.is_array()) {
      for (size_t i = 0; i < expected.size(); ++i) expectNear(actual[i], expected[i], path + "[" + std::to_string(i) + "]");
    } else {
      for (const auto& [key, value] : expected.items()) {
        ASSERT_TRUE(actual.contains(key)) << path << " lacks " << key;
        expectNear(actual[key], value, path + "." + key);
      }
    }
  } else {
    EXPECT_EQ(actual, expected) << path;
  }
}

// One key-frame value group: the value, then 1.0 four times.
json group(double value) { return {{"V", value}, {"LT", 1.0}, {"LV", 1.0}, {"RT", 1.0}, {"RV", 1.0}}; }

class CamerasLiveTest : public zv::test::LiveRendererTest {
 protected:
  CamerasLiveTest() {
    dir_.write("scene \"one\".c4d", "c4d");
    document_.SetDocumentPath(cinema::Filename(cinema::String(dir_.str())));
    document_.SetDocumentName(cinema::Filename(cinema::String("scene \"one\".c4d")));
    document_.SetPluginData(Zv::kSessionTagPluginId, cinema::String("scene \"one\".c4d[AB12]"));
    document_.SetParameter(cinema::documentUnitScale,
                           cinema::GeData(cinema::UnitScaleData{1.0, int32_t(cinema::DocumentUnit::Metre)}));
    install();
  }
  ~CamerasLiveTest() override { session_.closeSession(); }

  void start() { ASSERT_TRUE(session_.startSession(document_, parameters_)); }

  HostObject* addCamera(int32_t type, const char* name, uint64_t guid, const Vec3& position, double aperture,
                        double focalLength, HostObject* parent = nullptr) {
    auto object = std::make_unique<HostObject>(type, cinema::String(name), guid);
    object->setLocalMatrix(cinema::composeMatrix(position, {}, {1, 1, 1}));
    object->setParameter(cinema::cameraAperture, cinema::GeData(aperture));
    object->setParameter(cinema::cameraFocalLength, cinema::GeData(focalLength));
    return parent ? parent->appendChild(std::move(object)) : document_.insertObject(std::move(object));
  }

  // The first notification the renderer recorded, once there is one.
  json firstNotification() const {
    const json record = recordWhen([](const json& r) { return r.contains("notifications") && !r["notifications"].empty(); });
    EXPECT_EQ(record.value("notifications", json::array()).size(), 1u) << record;
    return record.value("notifications", json::array({json::object()}))[0];
  }

  std::string path() const { return Zv::toUtf8(documentPath()); }

  cinema::BaseDocument document_;
  Zv::SyncSession session_;
  std::unordered_map<std::string, std::string> parameters_;
};

TEST_F(CamerasLiveTest, SceneCamerasArriveAsOneMessage4) {
  addCamera(cinema::objectCamera, "Top", 0xAB, {1, 2, 3}, 36, 0);
  auto group = std::make_unique<HostObject>(cinema::objectNull, cinema::String("Group"));
  group->setLocalMatrix(cinema::composeMatrix({1, 0, 0}, {}, {1, 1, 1}));
  HostObject* parent = document_.insertObject(std::move(group));
  addCamera(cinema::objectCameraAlt, "Child", 0xCD, {0, 0, -1}, 36, 18, parent);
  start();

  EXPECT_EQ(Zv::syncSceneCameras(session_), 2);
  expectNear(firstNotification(), {
      {"message", 4},
      {"sceneName", path()},
      {"items", {
          {{"id", "00000000000000AB"}, {"name", "Top"}, {"position", {300, 100, 200}}, {"forward", {100, 0, 0}},
           {"up", {0, 0, 100}}, {"fov", 180}},
          {{"id", "00000000000000CD"}, {"name", "Child"}, {"position", {-100, 100, 0}}, {"forward", {100, 0, 0}},
           {"up", {0, 0, 100}}, {"fov", 90}},
      }},
  });
}

TEST_F(CamerasLiveTest, OnlyAViewWithACameraSendsMessage5) {
  // The editor camera is of neither camera type (field of view 36) and pitched to +90 degrees,
  // so its Z axis (0, sin P, cos P) looks straight up: forward becomes the host's Y direction,
  // length 1; up stays the matrix's Y axis, (0, cos P, -sin P) = (0, 0, -1) at this pitch,
  // 100 long, which is (-100, 0, 0) in the renderer's order.
  auto camera = std::make_unique<HostObject>(cinema::objectNull, cinema::String("Editor"));
  camera->setLocalMatrix(cinema::composeMatrix({1, 2, 3}, {0, std::numbers::pi / 2, 0}, {1, 1, 1}));
  HostObject* editor = document_.setEditorCamera(std::move(camera));
  start();

  document_.setActiveView(std::nullopt);
  EXPECT_FALSE(Zv::syncViewCamera(session_));
  document_.setActiveView(cinema::ViewSettings{0, nullptr});
  EXPECT_FALSE(Zv::syncViewCamera(session_));
  document_.setActiveView(cinema::ViewSettings{0, editor});
  EXPECT_TRUE(Zv::syncViewCamera(session_));
  expectNear(firstNotification(), {
      {"message", 5},
      {"position", {300, 100, 200}},
      {"forward", {0, 0, 1}},
      {"up", {-100, 0, 0}},
      {"fov", 36},
      {"syncName", path()},
  });
}

TEST_F(CamerasLiveTest, CameraAnimationArrivesAsMessage18) {
  // One second at 4 frames per second; the camera's x runs from 0 to 10 metres over frames 0 to 2,
  // so frames 0, 1 and 2 are recorded, at x = 0, 5 and 10.
  document_.SetParameter(cinema::documentFps, cinema::GeData(int32_t{4}));
  document_.SetParameter(cinema::documentMinTime, cinema::GeData(HostTime{0, 1}));
  document_.SetParameter(cinema::documentMaxTime, cinema::GeData(HostTime{1, 1}));
  document_.setTime({3, 4});
  document_.setRenderSettings(cinema::RenderSettings{1920, 1080});
  HostObject* dolly = addCamera(cinema::objectCamera, "Dolly", 0xEF, {0, 2, 3}, 36, 18);
  dolly->addTrack({cinema::TrackTarget::PositionX, 0, {{{0, 4}, 0.0}, {{2, 4}, 10.0}}});
  document_.setSelectedObjects({dolly});
  start();

  EXPECT_EQ(Zv::syncCameraAnimation(session_), 1);
  EXPECT_EQ(document_.time(), (HostTime{3, 4}));
  EXPECT_TRUE(session_.connector->engine.cameraAnimations.empty()) << "sent animations leave the connector";
  const auto frame = [](double t, double x) {
    return json{{"T", t},
                {"Position", {group(300), group(x), group(200)}},
                {"Rotation", {group(0), group(0), group(0)}},
                {"FOV", {group(90)}}};
  };
  expectNear(firstNotification(), {
      {"message", 18},
      {"json", {{"CameraAnimations", {{
          {"Name", "Dolly"}, {"Path", "C4D/AnimCamera/Dolly"}, {"Fps", 4.0}, {"ScreenWidth", 1920},
          {"ScreenHeight", 1080}, {"CurveType", 2}, {"ProjectionMode", 0}, {"IsFovHorizontal", 1},
          {"FrameData", {frame(0, 0), frame(0.25, 500), frame(0.5, 1000)}},
      }}}}},
  });
}

}  // namespace
