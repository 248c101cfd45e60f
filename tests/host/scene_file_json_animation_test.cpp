// The JSON scene loader's time, tracks, cameras, view, render settings and selection read back
// into the document model.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "host_camera.h"
#include "host_utf8.h"
#include "scene_file.h"
#include "scene_json_fixture.h"
#include "temp_dir.h"

namespace cinema {
namespace {

using namespace scene_json_fixture;

// Time, render settings, the view's editor camera, the selection, tracks, plain tags and lights.
const char* const animatedScene = R"({"format": "zv-scene/1",
 "document": {"time": {"fps": 25, "start": -5, "end": {"num": 4, "den": 1}, "current": 10},
              "render": {"width": 1920, "height": 1080},
              "view": {"displayFilter": 2,
                       "camera": {"ref": "editor", "name": "Editor", "type": "camera", "params": {"500": 28.0},
                                  "tracks": [{"target": "pos.z", "keys": [{"frame": 0, "value": -10}]}]}},
              "selection": ["second", "first"]},
 "objects": [
   {"ref": "first", "name": "First", "type": "camera", "params": {"1006": 36.0, "500": 50},
    "tracks": [{"target": "pos.x", "keys": [{"frame": 0, "value": 1}, {"time": {"num": 1, "den": 1}, "value": 3}]},
               {"target": "rot.h", "keys": [{"frame": 0, "value": 90}]},
               {"target": 500, "keys": [{"frame": 0, "value": 50}, {"frame": 25, "value": 80}]}]},
   {"ref": "second", "name": "Second", "type": "camera2",
    "tags": [{"type": 1029526, "params": {"1151": 2.0, "7": 3, "8": [1, 2, 3]},
              "tracks": [{"target": "scale.y", "keys": [{"frame": 5, "value": 2}]}]},
             {"type": "phong", "tracks": [{"target": 1000, "keys": [{"frame": 0, "value": 0.5}]}]}]},
   {"name": "Area", "type": "light", "params": {"90002": 8, "100010": 200, "90001": 1.5, "90000": [1, 0.5, 0]}},
   {"name": "Corona", "type": "coronaLight"},
   {"name": "Redshift", "type": "redshiftLight"}]})";

// Loads the same scene anew before each test, so a test may evaluate the document without
// affecting the next one.
class AnimatedScene : public JsonScene {
 protected:
  void SetUp() override {
    document = load(animatedScene);
    // The two pointers follow the order of the file's "objects" array: the camera "First", then
    // its sibling "Second".
    first = document->firstObject();
    second = first->next();
  }

  // Owns the whole scene; the two pointers below lead into it and are valid only as long as it
  // lives.
  std::unique_ptr<BaseDocument> document;
  HostObject* first = nullptr;
  HostObject* second = nullptr;
};

TEST_F(AnimatedScene, TimeRenderViewAndSelectionReadBack) {
  GeData value;
  ASSERT_TRUE(document->GetParameter(documentFps, value));
  EXPECT_EQ(value, GeData(int32_t(25)));
  ASSERT_TRUE(document->GetParameter(documentMinTime, value));
  // A bare number in the time block counts frames at the file's own rate, so start -5 at 25 frames
  // a second is -0.2 seconds; the end, given as num and den, is taken as the fraction 4/1 seconds.
  EXPECT_EQ(value, GeData(frameTime(-5, 25)));
  ASSERT_TRUE(document->GetParameter(documentMaxTime, value));
  EXPECT_EQ(value, GeData(HostTime{4, 1}));
  EXPECT_EQ(document->time(), frameTime(10, 25));

  // The ASSERT ends the test on null, before the lines below dereference the pointer.
  ASSERT_TRUE(document->renderSettings());
  EXPECT_EQ(document->renderSettings()->width, 1920);
  EXPECT_EQ(document->renderSettings()->height, 1080);

  ASSERT_TRUE(document->activeView());
  EXPECT_EQ(document->activeView()->displayFilter, 2u);
  const HostObject* editor = document->editorCamera();
  ASSERT_TRUE(editor);
  // The view's camera is written out in full instead of being named by its ref, which makes it the
  // document's editor camera; view and document must share one object, not two equal ones.
  EXPECT_EQ(document->activeView()->camera, editor);
  EXPECT_EQ(text(editor->name()), "Editor");
  EXPECT_EQ(focalLength(*editor), 28.0);
  EXPECT_EQ(editor->tracks().size(), 1u);
  // Outside the tree: the top level holds the file's objects only.
  EXPECT_EQ(names(document->firstObject()),
            (std::vector<std::string>{"First", "Second", "Area", "Corona", "Redshift"}));

  // The selection keeps the order of the file's list, second before first, which is the reverse of
  // their order in the tree.
  EXPECT_EQ(document->selectedObjects(), (std::vector<HostObject*>{second, first}));
}

TEST_F(AnimatedScene, TracksKeepTargetsKeyTimesAndRotationsInRadians) {
  const std::vector<AnimationTrack>& tracks = first->tracks();
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0].target, TrackTarget::PositionX);
  ASSERT_EQ(tracks[0].keyCount(), 2);
  // One track may mix both key forms: "frame" is converted with the document's 25 frames a second,
  // while "time" gives seconds directly, here 1/1.
  EXPECT_EQ(tracks[0].keys[0].time, frameTime(0, 25));
  EXPECT_EQ(tracks[0].keys[1].time, (HostTime{1, 1}));
  EXPECT_EQ(tracks[0].keys[1].value, 3.0);
  EXPECT_EQ(tracks[1].target, TrackTarget::RotationH);
  // The file gives the heading as 90 degrees; the track holds pi / 2.
  EXPECT_NEAR(tracks[1].keys[0].value, std::numbers::pi / 2, 1e-15);
  EXPECT_EQ(tracks[2].target, TrackTarget::Parameter);
  // A numeric target in the file makes a parameter track, with the number kept as the parameter's
  // id.
  EXPECT_EQ(tracks[2].parameterId, 500);

  // The tracks written under the second object's tags stay with those tags and are not moved to
  // the object.
  EXPECT_TRUE(second->tracks().empty());
  ASSERT_EQ(second->tags().size(), 2u);
  const HostTag& plain = *second->tags()[0];
  ASSERT_EQ(plain.tracks().size(), 1u);
  EXPECT_EQ(plain.tracks()[0].target, TrackTarget::ScaleY);
  ASSERT_EQ(second->tags()[1]->tracks().size(), 1u);
  EXPECT_EQ(second->tags()[1]->tracks()[0].parameterId, phongAngle);

  // Evaluated at the current time, frame 10 (0.4 seconds).
  document->evaluate();
  // The keys are 1 at 0 seconds and 3 at 1 second: 1 + 0.4 * (3 - 1) = 1.8.
  EXPECT_NEAR(first->localMatrix().off.x, 1.8, 1e-12);
  // A track with a single key holds that key's value at later times too.
  EXPECT_NEAR(first->rotation().x, std::numbers::pi / 2, 1e-12);
  // Frame 25 is 1 second, so the value is 50 + 0.4 * (80 - 50) = 62.
  EXPECT_NEAR(focalLength(*first), 62, 1e-12);
  // The scale track sits on the tag but acts on the object carrying it: its only key, 2 at frame
  // 5, still holds at frame 10 and shows as the length of the y axis.
  EXPECT_NEAR(length(second->localMatrix().y), 2, 1e-12);
  // The editor camera's tracks are evaluated as well, although walking the tree from the first
  // object doesn't reach it.
  EXPECT_EQ(document->editorCamera()->localMatrix().off, (Vec3{0, 0, -10}));
}

TEST_F(AnimatedScene, PlainTagsAndLightsHoldIntFloatAndVectorParameters) {
  const HostTag& plain = *second->tags()[0];
  EXPECT_EQ(plain.type(), 1029526);
  // The way a number is written decides the type expected here: 2.0 reads back as a float, 3 as an
  // integer, and an array of three numbers as a vector.
  EXPECT_EQ(plain.parameter(1151), GeData(2.0));
  EXPECT_EQ(plain.parameter(7), GeData(int32_t(3)));
  EXPECT_EQ(plain.parameter(8), GeData(Vec3{1, 2, 3}));

  // The area light has no ref in the file, so it is reached as the sibling after "Second".
  const HostObject* area = second->next();
  EXPECT_EQ(area->parameter(90002), GeData(int32_t(8)));
  EXPECT_EQ(area->parameter(100010), GeData(int32_t(200)));
  EXPECT_EQ(area->parameter(90001), GeData(1.5));
  EXPECT_EQ(area->parameter(90000), GeData(Vec3{1, 0.5, 0}));
}

TEST_F(JsonScene, AViewCameraByRefIsAnObjectOfTheTreeAndNoEditorCamera) {
  // The ref is used before the object it names appears, and that object is nested one level down,
  // so it can be resolved only once the objects have been read.
  const auto document = load(R"({"format": "zv-scene/1", "document": {"view": {"camera": "cam"}},
                                 "objects": [{"type": "null", "children": [{"ref": "cam", "type": "camera"}]}]})");
  ASSERT_TRUE(document->activeView());
  EXPECT_EQ(document->activeView()->camera, document->firstObject()->firstChild());
  // Naming an existing camera creates no second one, so the editor camera stays null.
  EXPECT_FALSE(document->editorCamera());
  EXPECT_FALSE(document->renderSettings());
  EXPECT_TRUE(document->selectedObjects().empty());
  GeData fps;
  // Without a time block the rate stays unset and the lookup returns false instead of supplying a
  // default, while the current time below is still a valid zero.
  EXPECT_FALSE(document->GetParameter(documentFps, fps));
  EXPECT_EQ(document->time(), (HostTime{0, 1}));
}

}  // namespace
}  // namespace cinema
