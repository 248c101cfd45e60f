// Importing cameras, lights and camera animation through assimp, from real sample models and from
// small files written with every value known (the samples hold no animated camera).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "host_camera.h"
#include "host_rotation.h"
#include "scene_file.h"

#include "assimp_fixture.h"
#include "temp_dir.h"

namespace cinema {
namespace {

using namespace assimp_fixture;

std::vector<const HostObject*> objectsOfType(const BaseDocument& document, int32_t type) {
  std::vector<const HostObject*> found;
  for (const HostObject* object : allObjects(document)) {
    if (object->isOfType(type)) found.push_back(object);
  }
  return found;
}

const AnimationTrack* trackOf(const HostObject& object, TrackTarget target) {
  for (const AnimationTrack& track : object.tracks()) {
    if (track.target == target) return &track;
  }
  return nullptr;
}

// The triangle (0 0 0) (1 0 0) (0 1 0), as geometry "tri".
const std::string triangleLibrary = R"(<library_geometries><geometry id="tri"><mesh>
<source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array><technique_common>
<accessor source="#pa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/>
<param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry></library_geometries>
)";

// ---- Real models ----

TEST_F(AssimpModels, CamerasAndLightsCarryFocalLengthTypeAndColour) {
  struct Case {
    const char* file;
    size_t cameras, lights, polygonObjects;
    const char* camera;  // one camera and its focal length (mm), or none
    double focal;
    const char* light;  // one light, its type, colour and brightness, or none
    int32_t type;
    Vec3 colour;
    double brightness;
  };
  const Vec3 white{1, 1, 1};
  for (const Case& c : std::vector<Case>{
           // Blender's 35 mm and 60 mm lenses on its 32 mm film (xfov 49.13434 and 29.86284
           // degrees) are 39.375 and 67.5 mm on 36 mm. No mesh: the file loads for its cameras,
           // without the skeleton assimp invents for viewers.
           {"Collada/cameras.dae", 3, 0, 0, "Camera", 39.375, nullptr, 0, {}, 0},
           {"Collada/cameras.dae", 3, 0, 0, "Camera_003", 67.5, nullptr, 0, {}, 0},
           // Lamp, Sun, Spot and Area (a point light in Collada); the hemisphere light is ambient.
           {"Collada/lights.dae", 0, 4, 0, nullptr, 0, "Spot", 1, white, 1},
           {"Collada/lights.dae", 0, 4, 0, nullptr, 0, "Sun", 0, white, 1},
           // Maya's 35 mm lens (yfov 37.8492 degrees at aspect 1.5); a directional light.
           {"Collada/duck.dae", 1, 1, 1, "camera1", 35, "directionalLight1", 0, white, 1},
           // FocalLength 50 on a 36 mm film; assimp multiplies the light's intensity 1000 in.
           {"FBX/animation_with_skeleton.fbx", 1, 1, 1, "Camera", 50, "Light", 0, white, 1000},
           // yfov 0.7 at aspect 1: 18 / tan(0.35); the orthographic camera gives no angle.
           {"glTF2/cameras/Cameras.gltf", 2, 0, 1, "nodes[1]", 49.3112189, nullptr, 0, {}, 0},
           {"glTF2/cameras/Cameras.gltf", 2, 0, 1, "nodes[2]", 36, nullptr, 0, {}, 0},
       }) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.camera ? c.camera : c.light));
    const auto document = importAssimpScene(model(c.file));
    EXPECT_EQ(objectsOfType(*document, objectCamera).size(), c.cameras);
    EXPECT_EQ(objectsOfType(*document, objectLight).size(), c.lights);
    EXPECT_EQ(objectsOfType(*document, objectPolygon).size(), c.polygonObjects);
    expectWellFormed(*document, c.file);
    if (c.camera) {
      const HostObject* camera = findObject(*document, c.camera);
      ASSERT_TRUE(camera && camera->isOfType(objectCamera));
      EXPECT_NEAR(camera->parameter(cameraFocalLength).GetFloat(), c.focal, 1e-4);
    }
    if (c.light) {
      const HostObject* light = findObject(*document, c.light);
      ASSERT_TRUE(light && light->isOfType(objectLight));
      EXPECT_EQ(light->parameter(lightType).GetInt32(), c.type);
      EXPECT_EQ(light->parameter(lightColor).GetVector(), c.colour);
      EXPECT_EQ(light->parameter(lightBrightness).GetFloat(), c.brightness);
    }
  }
}

TEST_F(AssimpModels, OnlyCameraNodesAreAnimated) {
  // The armature and its bones move; the camera does not, so nothing is animated and the
  // document keeps no frame rate or time range.
  const auto document = importAssimpScene(model("FBX/huesitos.fbx"));
  ASSERT_EQ(objectsOfType(*document, objectCamera).size(), 1u);
  for (const HostObject* object : allObjects(*document)) EXPECT_TRUE(object->tracks().empty()) << nameOf(*object);
  GeData fps;
  EXPECT_FALSE(document->GetParameter(documentFps, fps));
}

// ---- Small files of our own ----

// Nodes holding a camera, lights and a triangle with a second camera, each light's colour and
// place chosen so every value below follows by hand.
std::string viewsFile(const std::string& animations = "") {
  const std::string lights = "<library_lights>" + light("bright", "point", "2 1 0.5") +
                             light("dim", "spot", "0.5 0.25 0") + light("day", "directional", "1 1 1") +
                             "</library_lights>\n";
  const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  return collada(cameraLibrary("90") + lights + triangleLibrary + animations, fill(R"(
<node id="cam" name="cam"><matrix sid="transform">1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1</matrix>
<instance_camera url="#lens"/></node>
<node id="lamp" name="lamp"><matrix sid="transform">1 0 0 0 0 1 0 5 0 0 1 0 0 0 0 1</matrix>
<instance_light url="#bright"/></node>
<node id="spot" name="spot"><rotate>1 0 0 -90</rotate><instance_light url="#dim"/></node>
<node id="sun" name="sun"><instance_light url="#day"/></node>
<node id="box" name="box"><matrix sid="transform">@identity</matrix><instance_geometry url="#tri"/>
<instance_camera url="#lens"/></node>
)", {{"@identity", identity}}));
}

TEST(AssimpImport, CamerasAndLightsStandForTheirNodesTurnedToTheirView) {
  zv::test::TempDir dir;
  const auto document = importAssimpScene(dir.write("views.dae", viewsFile()));
  std::vector<std::pair<std::string, int32_t>> top;
  for (const HostObject* object = document->firstObject(); object; object = object->next()) {
    top.emplace_back(nameOf(*object), object->type());
  }
  EXPECT_EQ(top, (std::vector<std::pair<std::string, int32_t>>{{"cam", objectCamera}, {"lamp", objectLight},
                                                               {"spot", objectLight}, {"sun", objectLight},
                                                               {"box", objectPolygon}}));
  expectWellFormed(*document, "views.dae");

  // A 90 degree angle on 36 mm film is 18 mm. Collada's cameras look down -Z with +Y up: the
  // host's +Z view axis turns half round about Y, after the node's move to (1, 2, 3).
  const HostObject* cam = findObject(*document, "cam");
  EXPECT_EQ(cam->parameter(cameraAperture).GetFloat(), 36);
  EXPECT_NEAR(cam->parameter(cameraFocalLength).GetFloat(), 18, 1e-5);
  const HostMatrix turned{{1, 2, 3}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  EXPECT_EQ(cam->localMatrix(), turned);
  const HostMatrix again = hpbToMatrix(matrixToHpb(cam->localMatrix()));
  expectNear(again.x, turned.x, "a turn the host's heading, pitch and bank express");

  // The point light's colour 2 1 0.5 is twice (1, 0.5, 0.25); the spot's is within 0..1. The
  // spot's node turns -90 degrees about X by Collada's right-hand rule (a pitch of +90), taking
  // the light's -Z straight down.
  const HostObject* lamp = findObject(*document, "lamp");
  EXPECT_EQ(lamp->parameter(lightType).GetInt32(), 0);
  EXPECT_EQ(lamp->parameter(lightColor).GetVector(), (Vec3{1, 0.5, 0.25}));
  EXPECT_EQ(lamp->parameter(lightBrightness).GetFloat(), 2);
  EXPECT_EQ(lamp->localMatrix().off, (Vec3{0, 5, 0}));
  const HostObject* spot = findObject(*document, "spot");
  EXPECT_EQ(spot->parameter(lightType).GetInt32(), 1);
  EXPECT_EQ(spot->parameter(lightColor).GetVector(), (Vec3{0.5, 0.25, 0}));
  EXPECT_EQ(spot->parameter(lightBrightness).GetFloat(), 1);
  expectNear(spot->localMatrix().z, {0, -1, 0}, "spot view axis");
  expectNear(spot->localMatrix().y, {0, 0, -1}, "spot up axis");
  EXPECT_EQ(findObject(*document, "sun")->parameter(lightType).GetInt32(), 0);

  // The triangle keeps its node; the node's camera is its child, turned only.
  const auto children = childrenOf(*findObject(*document, "box"));
  ASSERT_EQ(children.size(), 1u);
  EXPECT_TRUE(children[0]->isOfType(objectCamera));
  EXPECT_EQ(nameOf(*children[0]), "box");
  EXPECT_EQ(children[0]->localMatrix(), (HostMatrix{{}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}));
}

TEST(AssimpImport, CameraAnimationBecomesTracksOfTheObjectCarryingItsNode) {
  // In one second cam's x axis goes from (r, 0, r) through (1, 0, 0) to (r, 0, -r), r = cos 45:
  // RotY(H) takes x to (cos H, 0, sin H), so its heading runs from 45 through 0 to -45 degrees,
  // while it moves from x = 0 to 6. After its view turn (heading 180) the headings are 225, 180 and 135 degrees:
  // matrixToHpb gives -135 for the first, and the others stay within half a turn of the key
  // before as -180 and -225, so the turn runs the short way. box moves 4 along Z in two
  // seconds; the lamp's animation is not imported.
  const std::string r = "0.70710678";
  const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  const std::string animations =
      "<library_animations>" +
      matrixAnimation("cam", 3, "0 0.5 1",
                      r + " 0 -" + r + " 0  0 1 0 1  " + r + " 0 " + r + " 2  0 0 0 1  "
                      "1 0 0 3  0 1 0 1  0 0 1 2  0 0 0 1  " +
                      r + " 0 " + r + " 6  0 1 0 1  -" + r + " 0 " + r + " 2  0 0 0 1") +
      matrixAnimation("box", 2, "0 2", identity + "  1 0 0 0 0 1 0 0 0 0 1 4 0 0 0 1") +
      matrixAnimation("lamp", 2, "0 1", identity + "  " + identity) + "</library_animations>\n";
  zv::test::TempDir dir;
  const auto document = importAssimpScene(dir.write("moving.dae", viewsFile(animations)));

  const HostObject* cam = findObject(*document, "cam");
  ASSERT_TRUE(cam && cam->isOfType(objectCamera));
  EXPECT_EQ(cam->tracks().size(), 6u) << "position and rotation; scale is not imported";
  struct Case {
    TrackTarget target;
    std::vector<double> values;
  };
  for (const Case& c : std::vector<Case>{{TrackTarget::PositionX, {0, 3, 6}},
                                         {TrackTarget::PositionY, {1, 1, 1}},
                                         {TrackTarget::PositionZ, {2, 2, 2}},
                                         {TrackTarget::RotationH, {-0.75 * pi, -pi, -1.25 * pi}},
                                         {TrackTarget::RotationP, {0, 0, 0}},
                                         {TrackTarget::RotationB, {0, 0, 0}}}) {
    SCOPED_TRACE(static_cast<int>(c.target));
    const AnimationTrack* track = trackOf(*cam, c.target);
    ASSERT_TRUE(track && track->keyCount() == 3);
    // Collada's seconds are assimp's ticks of a millisecond.
    EXPECT_EQ(track->keys[0].time, (HostTime{0, 1000}));
    EXPECT_EQ(track->keys[1].time, (HostTime{500, 1000}));
    EXPECT_EQ(track->keys[2].time, (HostTime{1000, 1000}));
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(track->keys[k].value, c.values[k], 1e-6) << "key " << k;
  }

  // The mesh object carries box's matrix, so it gets the tracks, without a view turn.
  const HostObject* box = findObject(*document, "box");
  ASSERT_TRUE(box && box->isOfType(objectPolygon));
  const AnimationTrack* boxZ = trackOf(*box, TrackTarget::PositionZ);
  ASSERT_TRUE(boxZ && boxZ->keyCount() >= 2);
  EXPECT_EQ(boxZ->keys.back().time, (HostTime{2000, 1000}));
  EXPECT_NEAR(boxZ->keys.back().value, 4, 1e-6);
  EXPECT_NEAR(trackOf(*box, TrackTarget::RotationH)->keys.back().value, 0, 1e-6);
  EXPECT_TRUE(childrenOf(*box)[0]->tracks().empty());
  EXPECT_TRUE(findObject(*document, "lamp")->tracks().empty());

  GeData fps, first, last;
  ASSERT_TRUE(document->GetParameter(documentFps, fps) && document->GetParameter(documentMinTime, first) &&
              document->GetParameter(documentMaxTime, last));
  EXPECT_EQ(fps.GetInt32(), 30);
  EXPECT_EQ(first.GetTime(), (HostTime{0, 1000}));
  EXPECT_EQ(last.GetTime(), (HostTime{2000, 1000}));

  // A quarter second in, the heading is halfway from -135 to -180 degrees, not swung the long
  // way; RotY(H) takes the view axis z to (-sin H, 0, cos H).
  document->setTime({250, 1000});
  document->evaluate();
  const double heading = -0.875 * pi;
  expectNear(cam->localMatrix().z, {-std::sin(heading), 0, std::cos(heading)}, "view axis at 0.25 s");
  expectNear(cam->localMatrix().off, {1.5, 1, 2}, "place at 0.25 s");
}

// An ASCII FBX file, Y up, with camera "eye" at (1, 2, 3) seeing 90 degrees across, whose X
// moves from 1 to 7 in the first second; the file plays at time mode `mode` (custom rate `custom`).
std::string fbxCamera(int mode, double custom) {
  return fill(R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
GlobalSettings:  {
	Version: 1000
	Properties70:  {
		P: "UpAxis", "int", "Integer", "",1
		P: "UpAxisSign", "int", "Integer", "",1
		P: "FrontAxis", "int", "Integer", "",2
		P: "FrontAxisSign", "int", "Integer", "",1
		P: "CoordAxis", "int", "Integer", "",0
		P: "CoordAxisSign", "int", "Integer", "",1
		P: "UnitScaleFactor", "double", "Number", "",1
		P: "TimeMode", "enum", "", "",@mode
		P: "CustomFrameRate", "double", "Number", "",@custom
	}
}
Objects:  {
	NodeAttribute: 100, "NodeAttribute::eye", "Camera" {
		Properties70:  {
			P: "FieldOfView", "FieldOfView", "", "A",90
		}
		TypeFlags: "Camera"
	}
	Model: 200, "Model::eye", "Camera" {
		Version: 232
		Properties70:  {
			P: "Lcl Translation", "Lcl Translation", "", "A",1,2,3
		}
	}
	AnimationStack: 300, "AnimStack::take", "" {
	}
	AnimationLayer: 400, "AnimLayer::base", "" {
	}
	AnimationCurveNode: 500, "AnimCurveNode::T", "" {
		Properties70:  {
			P: "d|X", "Number", "", "A",1
			P: "d|Y", "Number", "", "A",2
			P: "d|Z", "Number", "", "A",3
		}
	}
	AnimationCurve: 600, "AnimCurve::", "" {
		Default: 1
		KeyVer: 4009
		KeyTime: *2 {
			a: 0,46186158000
		}
		KeyValueFloat: *2 {
			a: 1,7
		}
		KeyAttrFlags: *1 {
			a: 24836
		}
		KeyAttrDataFloat: *4 {
			a: 0,0,0,0
		}
		KeyAttrRefCount: *1 {
			a: 2
		}
	}
}
Connections:  {
	C: "OO",100,200
	C: "OO",200,0
	C: "OO",400,300
	C: "OO",500,400
	C: "OP",500,200, "Lcl Translation"
	C: "OP",600,500, "d|X"
}
)", {{"@mode", std::to_string(mode)}, {"@custom", std::to_string(custom)}});
}

TEST(AssimpImport, FbxCameraLooksAlongXAndTheDocumentTakesTheFilesFrameRate) {
  struct Case {
    int mode;
    double custom;
    int32_t fps;
  };
  zv::test::TempDir dir;
  // FBX time modes: 11 is 24 frames a second, 10 is 25, 6 is 30, 14 the custom rate (12.5,
  // rounded); 0 names none.
  for (const Case& c : std::vector<Case>{{11, -1, 24}, {10, -1, 25}, {6, -1, 30}, {14, 12.5, 13}, {0, -1, 30}}) {
    SCOPED_TRACE("time mode " + std::to_string(c.mode));
    const auto document = importAssimpScene(dir.write("eye.fbx", fbxCamera(c.mode, c.custom)));
    const HostObject* eye = document->firstObject();
    ASSERT_TRUE(eye && eye->isOfType(objectCamera) && !eye->next());
    EXPECT_NEAR(eye->parameter(cameraFocalLength).GetFloat(), 18, 1e-5);
    // FBX cameras look along +X with +Y up: the host's view axis turns a quarter round about Y,
    // a heading of -90 degrees (RotY(H) takes z to (-sin H, 0, cos H)).
    EXPECT_EQ(eye->localMatrix(), (HostMatrix{{1, 2, 3}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}}));
    const AnimationTrack* x = trackOf(*eye, TrackTarget::PositionX);
    const AnimationTrack* heading = trackOf(*eye, TrackTarget::RotationH);
    ASSERT_TRUE(x && heading);
    ASSERT_EQ(x->keyCount(), 2);
    EXPECT_EQ(x->keys[0].value, 1);
    EXPECT_EQ(x->keys[1].value, 7);
    EXPECT_DOUBLE_EQ(x->keys[1].time.seconds(), 1);
    for (const TrackKey& key : heading->keys) EXPECT_NEAR(key.value, -pi / 2, 1e-6);
    GeData fps, last;
    ASSERT_TRUE(document->GetParameter(documentFps, fps) && document->GetParameter(documentMaxTime, last));
    EXPECT_EQ(fps.GetInt32(), c.fps);
    EXPECT_DOUBLE_EQ(last.GetTime().seconds(), 1);
  }
}

}  // namespace
}  // namespace cinema
