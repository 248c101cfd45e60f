// Scene cameras, the view camera and the camera animation on documents built in code, against a
// connector with no renderer: what would be sent stays in the connector (its scene-item queue and
// its camera-animation entities), and is read back from there.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "conversion/cameras/camera_animation.h"
#include "conversion/cameras/scene_cameras.h"
#include "conversion/object_ids.h"
#include "document_builder.h"
#include "ge_resource.h"
#include "host_camera.h"
#include "host_rotation.h"
#include "host_uuid.h"
#include "message_dialogs.h"
#include "scoped_shm_prefix.h"
#include "session/sync_session.h"
#include "util/string_utils.h"
#include "sync_connector.h"

namespace {

using cinema::HostObject;
using cinema::HostTime;
using cinema::Vec3;
using nlohmann::json;
using namespace conversion_test;

// Radians in one degree; composeMatrix takes its angles in radians.
constexpr double kDegree = std::numbers::pi / 180;

// Reads three consecutive floats from `values`. Callers pass an address inside a longer record:
// offset 0 is the position, 3 the forward axis and 6 the up axis.
void expectFloats(const float* values, const Vec3& expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(values[0], expected.x, tolerance) << what;
  EXPECT_NEAR(values[1], expected.y, tolerance) << what;
  EXPECT_NEAR(values[2], expected.z, tolerance) << what;
}

// Fills the session by hand instead of starting it, so a test can call the sync functions directly
// and then look into the connector's engine. The dialog log and the UUID service are reached
// through global functions and outlive a test, so the fixture resets them.
class CamerasTest : public testing::Test {
 protected:
  CamerasTest() {
    session_.document = &document_;
    session_.connector = Zv::createConnector();
    session_.documentPath = u"/docs/scene.c4d";
    cinema::dialogLog().clear();
  }
  // The connector is released here, while the document and the prefix still exist, since members
  // are destroyed after this body. A scripted UUID sequence is also undone, so it cannot leak into
  // the next test.
  ~CamerasTest() override {
    Zv::destroyConnector(session_.connector);
    session_.connector = nullptr;
    cinema::dialogLog().clear();
    cinema::uuidService().useSystem();
  }

  // Makes one document unit a metre, so lengths grow by 100 on their way out: position (1, 2, 3)
  // becomes (300, 100, 200) in the renderer's order (z, x, y).
  void useMetres() {
    document_.SetParameter(cinema::documentUnitScale,
                           cinema::GeData(cinema::UnitScaleData{1.0, int32_t(cinema::DocumentUnit::Metre)}));
  }

  // `hpb` holds heading, pitch and bank in radians. The matrix is local, so a camera under
  // `parent` is also moved by the parent's matrix.
  HostObject* addCamera(const std::string& name, const Vec3& position = {}, const Vec3& hpb = {},
                        int32_t type = cinema::objectCamera, HostObject* parent = nullptr) {
    HostObject* camera = addObject(document_, type, name, parent);
    camera->setLocalMatrix(cinema::composeMatrix(position, hpb, {1, 1, 1}));
    return camera;
  }

  static void setLens(HostObject& camera, double aperture, double focalLength) {
    camera.setParameter(cinema::cameraAperture, cinema::GeData(aperture));
    camera.setParameter(cinema::cameraFocalLength, cinema::GeData(focalLength));
  }

  // The document plays from `first` to `last` at `fps`, currently at `now`.
  void setTiming(int32_t fps, HostTime first, HostTime last, HostTime now = {7, 30}) {
    document_.SetParameter(cinema::documentFps, cinema::GeData(fps));
    document_.SetParameter(cinema::documentMinTime, cinema::GeData(first));
    document_.SetParameter(cinema::documentMaxTime, cinema::GeData(last));
    // The default, 7/30 s, is the value tests expect to find again after a recording has moved the
    // document's time.
    document_.setTime(now);
  }

  // A track on `node` moving its owner along X from 0 to 10 between the two times.
  static void keyPositionX(cinema::HostNode& node, HostTime from, HostTime to) {
    // The track takes over x and leaves the owner's y and z alone. Values between the keys lie on
    // a straight line, so x is 5 halfway.
    node.addTrack({cinema::TrackTarget::PositionX, 0, {{from, 0.0}, {to, 10.0}}});
  }

  // The camera-animation entity `name` as its JSON, or null when the connector has none.
  json animation(const std::u16string& name) const {
    const auto& animations = session_.connector->engine.cameraAnimations;
    const auto found = animations.find(name);
    return found == animations.end() ? json() : found->second->toJson();
  }

  // Names come in the container's own iteration order, and the name-clash test compares them in
  // that order.
  std::vector<std::u16string> animationNames() const {
    std::vector<std::u16string> names;
    for (const auto& [name, entity] : session_.connector->engine.cameraAnimations) names.push_back(name);
    return names;
  }

  // `component` counts in the renderer's order: z, x, y for "Position" and pitch, negated heading,
  // bank for "Rotation". A missing entry makes at() throw, which fails the test.
  static double value(const json& frame, const char* property, size_t component) {
    return frame.at(property).at(component).at("V").get<double>();
  }

  // Members are initialised before the constructor's body, so the prefix is in place when
  // createConnector runs.
  zv::test::ScopedShmPrefix prefix_;  // no renderer runs under it, so nothing leaves the connector
  cinema::BaseDocument document_;
  Zv::SyncSession session_;
};

// --- Scene cameras ---

TEST_F(CamerasTest, SceneCamerasAreQueuedBreadthFirstInCentimetres) {
  useMetres();
  HostObject* group = addObject(document_, cinema::objectNull, "Group");
  // The group's shift of 1 along x adds to Deep's own z of -1: globally (1, 0, -1), which is
  // queued as (-100, 100, 0).
  group->setLocalMatrix(cinema::composeMatrix({1, 0, 0}, {}, {1, 1, 1}));
  addCamera("Deep", {0, 0, -1}, {}, cinema::objectCameraAlt, group);
  HostObject* hidden = addCamera("Hidden", {1, 2, 3});
  // Neither a render mode of Off nor a cleared enabled flag keeps a camera out; "Hidden" is still
  // queued.
  hidden->setRenderMode(cinema::RenderMode::Off);
  hidden->setParameter(cinema::objectEnabled, cinema::GeData(int32_t{0}));
  addQuad(document_, "Floor");
  addCamera("Second", {}, {}, cinema::objectCameraAlt);

  // The group and the quad are not cameras and do not count. The group was added first, yet its
  // child is queued last.
  EXPECT_EQ(Zv::syncSceneCameras(session_), 3);
  const auto& items = session_.connector->engine.sceneItems;
  // Ends the test on a wrong count, before the indexing below could run past the end.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, u"Hidden");
  EXPECT_EQ(items[0].id, Zv::objectId(hidden->guid()));
  expectFloats(&items[0].values[0], {300, 100, 200}, 1e-4, "position");
  expectFloats(&items[0].values[3], {100, 0, 0}, 1e-4, "forward: the Z axis, 100 long");
  expectFloats(&items[0].values[6], {0, 0, 100}, 1e-4, "up: the Y axis, 100 long");
  EXPECT_EQ(items[1].name, u"Second");
  EXPECT_EQ(items[2].name, u"Deep") << "children come after the whole top level";
  expectFloats(&items[2].values[0], {-100, 100, 0}, 1e-4, "global position of the child");
}

TEST_F(CamerasTest, ADocumentWithoutCamerasQueuesNoItems) {
  addQuad(document_, "Floor");
  EXPECT_EQ(Zv::syncSceneCameras(session_), 0);
  EXPECT_TRUE(session_.connector->engine.sceneItems.empty());
}

TEST_F(CamerasTest, FieldOfViewFollowsTheLens) {
  struct Case {
    const char* name;
    int32_t type;
    std::optional<std::pair<double, double>> lens;  // aperture, focal length
    // Empty where cameraFieldOfView must return no value; viewFov still has a number then, because
    // viewCamera falls back to one.
    std::optional<double> sceneFov;
    double viewFov;
  };
  // The angle is 2 * atan(aperture / (2 * focal length)): 36 over 18 gives 2 * atan(1) = 90
  // degrees, and so does 24 over 12. A focal length of 0 is the limit, 180. The unset lens gives 2
  // * atan(1/2) = 53.13, as equal aperture and focal length would. The null object has the wide
  // lens's parameters but still gets 36, so the type decides, not the parameters.
  const Case cases[] = {
      {"HostCameraUnset", cinema::objectCamera, std::nullopt, 53.13010235415598, 53.13010235415598},
      {"HostCameraWide", cinema::objectCamera, std::pair{36.0, 18.0}, 90.0, 90.0},
      {"FocalLengthZero", cinema::objectCamera, std::pair{36.0, 0.0}, 180.0, 180.0},
      {"OtherCameraType", cinema::objectCameraAlt, std::pair{24.0, 12.0}, 90.0, 90.0},
      {"NotACamera", cinema::objectNull, std::pair{36.0, 18.0}, std::nullopt, 36.0},
  };
  for (const Case& c : cases) {
    HostObject* camera = addCamera(c.name, {}, {}, c.type);
    if (c.lens) setLens(*camera, c.lens->first, c.lens->second);
    const std::optional<double> fov = Zv::cameraFieldOfView(*camera);
    ASSERT_EQ(fov.has_value(), c.sceneFov.has_value()) << c.name;
    // The null object has no value here, and dereferencing an empty optional is undefined.
    if (fov) {
      EXPECT_NEAR(*fov, *c.sceneFov, 1e-9) << c.name;
    }
    EXPECT_NEAR(Zv::viewCamera(*camera, 1.0).fieldOfView, c.viewFov, 1e-4) << c.name;
  }
}

// --- View camera ---

TEST_F(CamerasTest, AVerticalViewCameraLooksAlongTheHostYAxis) {
  // A pitch P turns z to (0, sin P, cos P) and y to (0, cos P, -sin P): a positive pitch looks
  // up. In the renderer's order (z, x, y), 100 long, forward is (100 cos P, 0, 100 sin P) and up
  // (-100 sin P, 0, 100 cos P); within a degree of ±90 forward becomes the host's Y direction,
  // length 1, pointing the way the camera looks.
  struct Case {
    const char* name;
    double pitchDegrees;
    std::optional<Vec3> forward;  // none: the matrix's own Z axis
  };
  // 89.5 is half a degree from the vertical and is replaced by the unit direction. 88.9 is 1.1
  // degrees away and keeps its own axis, about (1.92, 0, 99.98), so the length of forward jumps
  // from 1 to 100 across the threshold.
  const Case cases[] = {
      {"Up", 90, Vec3{0, 0, 1}},
      {"Down", -90, Vec3{0, 0, -1}},
      {"WithinOneDegree", 89.5, Vec3{0, 0, 1}},
      {"JustOutside", 88.9, std::nullopt},
  };
  useMetres();
  for (const Case& c : cases) {
    const double p = c.pitchDegrees * kDegree;
    HostObject* camera = addCamera(c.name, {1, 2, 3}, {0, p, 0});
    // The second argument is the scale from document units to centimetres, 100 for metres.
    const Zv::ViewCamera view = Zv::viewCamera(*camera, 100);
    // Tests the host matrix before the record, so a wrong rotation convention shows up here and is
    // not mistaken for a fault in viewCamera.
    const Vec3 look = camera->globalMatrix().z;
    EXPECT_NEAR(look.x, 0, 1e-12) << c.name;
    EXPECT_NEAR(look.y, std::sin(p), 1e-12) << c.name << ": up for a positive pitch";
    EXPECT_NEAR(look.z, std::cos(p), 1e-12) << c.name;
    expectFloats(&view.record[0], {300, 100, 200}, 1e-4, c.name);
    expectFloats(&view.record[3], c.forward.value_or(Vec3{100 * std::cos(p), 0, 100 * std::sin(p)}), 1e-4, c.name);
    // Up has no special case near the vertical: at 90 degrees it is still the matrix's Y axis,
    // (-100, 0, 0).
    expectFloats(&view.record[6], {-100 * std::sin(p), 0, 100 * std::cos(p)}, 1e-4, c.name);
  }
}

TEST_F(CamerasTest, AViewWithoutACameraSendsNothing) {
  struct Case {
    const char* name;
    std::optional<cinema::ViewSettings> view;
    bool sent;
  };
  HostObject* editor = document_.setEditorCamera(std::make_unique<HostObject>(cinema::objectCamera));
  const Case cases[] = {
      {"NoView", std::nullopt, false},
      {"ViewWithoutCamera", cinema::ViewSettings{0, nullptr}, false},
      {"EditorCamera", cinema::ViewSettings{0, editor}, true},
  };
  for (const Case& c : cases) {
    document_.setActiveView(c.view);
    // True means there was a camera to send, not that a renderer received it, since none runs in
    // this test.
    EXPECT_EQ(Zv::syncViewCamera(session_), c.sent) << c.name;
  }
}

// --- Camera animation ---

TEST_F(CamerasTest, KeyFramesSpanTheCameraKeysFromItsFirstKey) {
  // firstT and lastT are seconds since the camera's first key, not since the start of the range;
  // firstX and lastX are the positions at those two frames.
  struct Case {
    const char* name;
    HostTime last;  // the range starts at 0
    HostTime keyFrom, keyTo;
    size_t frames;
    double firstT, lastT, firstX, lastX;
  };
  constexpr double ntscFrom = 10010.0 / 30000, ntscTo = 20020.0 / 30000;
  // Both ends count, so frames 10 to 20 give 11 entries. In the second case the first key, at
  // 0.33367 s, falls just after frame 10 at 0.33333 s, so frame 11 comes first, with T = 0.033 and
  // x = 0.989. The last key, at 0.66733 s, still covers frame 20 at 0.66667 s, where x = 9.98.
  const Case cases[] = {
      // Keys at frames 10 and 20 of a 0 to 90 range.
      {"WholeFrames", {90, 30}, {10, 30}, {20, 30}, 11, 0.0, 10.0 / 30, 0.0, 10.0},
      // Keys at frames 10 and 20 of 29.97 fps (1001/30000 s each): frames 11 to 20 at 30 fps.
      {"NtscKeys", {90090, 30000}, {10010, 30000}, {20020, 30000}, 10, 11.0 / 30 - ntscFrom, 20.0 / 30 - ntscFrom,
       10 * (11.0 / 30 - ntscFrom) / (ntscTo - ntscFrom), 10 * (20.0 / 30 - ntscFrom) / (ntscTo - ntscFrom)},
  };
  document_.setRenderSettings(cinema::RenderSettings{1920, 1080});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setTiming(30, {0, 1}, c.last);
    HostObject* camera = addCamera(c.name);
    keyPositionX(*camera, c.keyFrom, c.keyTo);
    document_.setSelectedObjects({camera});
    // The counter runs on through all the cases, so each one compares against its own starting
    // value.
    const int32_t evaluations = document_.evaluationCount();

    EXPECT_EQ(Zv::syncCameraAnimation(session_), 1);
    const json entity = animation(Zv::utf8ToWide(c.name));
    ASSERT_TRUE(entity.is_object());
    EXPECT_EQ(entity["Path"], "C4D/AnimCamera/" + std::string(c.name));
    EXPECT_EQ(entity["Fps"], 30.0);
    EXPECT_EQ(entity["ScreenWidth"], 1920);
    EXPECT_EQ(entity["ScreenHeight"], 1080);
    const json& frames = entity["FrameData"];
    ASSERT_EQ(frames.size(), c.frames);
    EXPECT_NEAR(frames.front()["T"].get<double>(), c.firstT, 1e-9);
    EXPECT_NEAR(frames.back()["T"].get<double>(), c.lastT, 1e-9);
    EXPECT_NEAR(value(frames.front(), "Position", 1), c.firstX, 1e-9) << "x, in renderer order";
    EXPECT_NEAR(value(frames.back(), "Position", 1), c.lastX, 1e-9);
    EXPECT_EQ(document_.time(), (HostTime{7, 30})) << "the document's time is restored";
    // The second range ends at 3.003 s, which is frame 90.09 at 30 fps, so both cases play frames
    // 0 to 90. The whole range is evaluated although few of its frames are recorded.
    EXPECT_EQ(document_.evaluationCount() - evaluations, 91 + 1) << "each of the 91 frames, then the restore";
    // The cases share one document, so the camera is taken out before the next one is added.
    camera->remove();
  }
}

TEST_F(CamerasTest, PositionsAreCentimetresAndRotationsIgnoreTheUnit) {
  useMetres();
  setTiming(30, {0, 1}, {2, 30});
  // Three different angles, so a swapped or wrongly negated component cannot go unnoticed.
  const Vec3 hpb{0.5, 0.25, 0.1};
  HostObject* host = addCamera("Host", {1, 2, 3}, hpb);
  HostObject* other = addCamera("Other", {1, 2, 3}, hpb, cinema::objectCameraAlt);
  setLens(*other, 36, 18);
  for (HostObject* camera : {host, other}) keyPositionX(*camera, {0, 30}, {2, 30});
  document_.setSelectedObjects({host, other});

  EXPECT_EQ(Zv::syncCameraAnimation(session_), 2);
  for (const char16_t* name : {u"Host", u"Other"}) {
    // Keys at frames 0 and 2 put frame 1 halfway, at 5 metres or 500 cm. The angles stay in
    // radians and are not multiplied by 100 as the position is.
    const json frame = animation(name)["FrameData"][1];  // x = 5
    EXPECT_NEAR(value(frame, "Position", 0), 300, 1e-9);
    EXPECT_NEAR(value(frame, "Position", 1), 500, 1e-9);
    EXPECT_NEAR(value(frame, "Position", 2), 200, 1e-9);
    EXPECT_NEAR(value(frame, "Rotation", 0), hpb.y, 1e-9) << "pitch";
    EXPECT_NEAR(value(frame, "Rotation", 1), -hpb.x, 1e-9) << "heading, negated";
    EXPECT_NEAR(value(frame, "Rotation", 2), hpb.z, 1e-9) << "bank";
  }
  const json fov = animation(u"Other")["FrameData"][0]["FOV"];
  ASSERT_EQ(fov.size(), 1u);
  EXPECT_NEAR(fov[0]["V"].get<double>(), 90.0, 1e-9);
  EXPECT_EQ(fov[0]["LT"], 1.0);
  EXPECT_EQ(fov[0]["LV"], 1.0);
  EXPECT_EQ(fov[0]["RT"], 1.0);
  EXPECT_EQ(fov[0]["RV"], 1.0);
}

TEST_F(CamerasTest, KeysOnATagTrackAnimateTheCamera) {
  setTiming(30, {0, 1}, {30, 30});
  HostObject* camera = addCamera("Targeted");
  auto tag = std::make_unique<cinema::HostTag>(5676);
  // The camera itself has no track. Keys at frames 3 and 6 of its tag give the four entries 3, 4,
  // 5 and 6.
  keyPositionX(*tag, {3, 30}, {6, 30});
  camera->addTag(std::move(tag));
  document_.setSelectedObjects({camera});

  EXPECT_EQ(Zv::syncCameraAnimation(session_), 1);
  EXPECT_EQ(animation(u"Targeted")["FrameData"].size(), 4u);
}

TEST_F(CamerasTest, ClashingNamesGetUuidTextUntilTheyAreUnique) {
  setTiming(30, {0, 1}, {1, 30});
  const cinema::Uuid clashing({0x0F, 0x8F, 0xAD, 0x5B, 0xD9, 0xCB, 0x46, 0x9F, 0xA1, 0x65, 0x70, 0x86, 0x77, 0x28, 0x95, 0x0E});
  const cinema::Uuid fresh({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x4D, 0xEF, 0x81, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
  // The service hands these out in order. Only the third camera needs them: "Camera" is taken by
  // the first, "Camera0F8FAD5B" by the second, so another UUID is drawn and "Camera12345678" is
  // free. Each attempt extends the original name, not the previous attempt.
  cinema::uuidService().script({clashing, fresh});
  std::vector<HostObject*> selection;
  for (const char* name : {"Camera", "Camera0F8FAD5B", "Camera"}) {
    selection.push_back(addCamera(name));
    keyPositionX(*selection.back(), {0, 30}, {1, 30});
  }
  // Selection order matters: the first camera called "Camera" keeps its plain name and the later
  // one is extended.
  document_.setSelectedObjects(selection);

  EXPECT_EQ(Zv::syncCameraAnimation(session_), 3);
  EXPECT_EQ(animationNames(), (std::vector<std::u16string>{u"Camera", u"Camera0F8FAD5B", u"Camera12345678"}))
      << "the first extension clashed with the second camera's name";
}

TEST_F(CamerasTest, AKeylessCameraStopsBeforeAnythingIsRegistered) {
  ASSERT_TRUE(cinema::g_resource.Init());  // the module's start loads the plug-in's texts
  setTiming(30, {0, 1}, {30, 30});
  HostObject* keyed = addCamera("Keyed");
  keyPositionX(*keyed, {0, 30}, {3, 30});
  HostObject* keyless = addCamera("Keyless");
  keyless->addTrack({cinema::TrackTarget::PositionY, 0, {}});  // a track, but no key on it
  // The camera with keys comes first, so a check made while recording would already have
  // registered it. The empty list and the unchanged evaluation count below show that the whole
  // selection is checked before any frame is played.
  document_.setSelectedObjects({keyed, keyless});
  const int32_t evaluations = document_.evaluationCount();

  EXPECT_EQ(Zv::syncCameraAnimation(session_), 0);
  const auto boxes = cinema::dialogLog().records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, cinema::DialogKind::Message);
  // The id identifies the message, while the text check needs the plug-in's texts loaded by Init
  // above.
  EXPECT_EQ(boxes[0].stringId, 10006);
  EXPECT_NE(boxes[0].text.find("no animation keys"), std::string::npos) << boxes[0].text;
  EXPECT_TRUE(animationNames().empty()) << "no stale animation waits for the next send";
  EXPECT_EQ(document_.time(), (HostTime{7, 30}));
  EXPECT_EQ(document_.evaluationCount(), evaluations);
}

TEST_F(CamerasTest, NothingIsRecordedWithoutARateOrACamera) {
  struct Case {
    const char* name;
    int32_t fps;
    bool selectCamera;
    bool selectOther;
    int32_t evaluations;
  };
  // A rate of zero or less, or an empty selection, ends the call before the document is evaluated.
  // A selection without a camera does not: frames 0 to 30 are played, 31 evaluations, plus one for
  // the restore.
  const Case cases[] = {
      {"NoFrameRate", 0, true, false, 0},
      {"NegativeFrameRate", -30, true, false, 0},
      {"NothingSelected", 30, false, false, 0},
      {"NoCameraSelected", 30, false, true, 31 + 1},  // the range is still played, then restored
  };
  // The camera has keys and stays in the document throughout, so in the last two cases it is left
  // out because it is not selected.
  HostObject* camera = addCamera("Camera");
  keyPositionX(*camera, {0, 30}, {3, 30});
  HostObject* other = addObject(document_, cinema::objectNull, "Null");
  for (const Case& c : cases) {
    // Also puts the time back to 7/30 s, so each case starts from the value it checks afterwards.
    setTiming(c.fps, {0, 1}, {30, 30});
    std::vector<HostObject*> selection;
    if (c.selectCamera) selection.push_back(camera);
    if (c.selectOther) selection.push_back(other);
    document_.setSelectedObjects(selection);
    const int32_t evaluations = document_.evaluationCount();

    EXPECT_EQ(Zv::syncCameraAnimation(session_), 0) << c.name;
    EXPECT_TRUE(animationNames().empty()) << c.name;
    // Unlike a selected camera without keys, these cases end without telling the user anything.
    EXPECT_TRUE(cinema::dialogLog().records().empty()) << c.name;
    EXPECT_EQ(document_.time(), (HostTime{7, 30})) << c.name;
    EXPECT_EQ(document_.evaluationCount() - evaluations, c.evaluations) << c.name;
  }
}

}  // namespace
