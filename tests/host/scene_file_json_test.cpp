// The JSON scene loader and loadSceneFile's dispatch: malformed files fail with the place and the
// fault, well-formed ones read back into the document model, and the sample scene loads.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "host_bitmap.h"
#include "host_camera.h"
#include "host_utf8.h"
#include "scene_file.h"
#include "scene_json_fixture.h"
#include "temp_dir.h"

namespace cinema {
namespace {

using namespace scene_json_fixture;

// Rotations go through sine and cosine, which leave residues near 1e-16 where the exact answer is
// 0, so the axes cannot be compared for equality. `what` names the vector in the failure text.
void expectNear(const Vec3& actual, const Vec3& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-12) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-12) << what;
}

// withObject with a "document" (JSON text) as well.
std::string withDocument(const std::string& document, const std::string& object) {
  // Puts "cube" at objects[0] and the given object after it, so messages about the latter say
  // objects[1]. The material "red" and the object "cube" are there for cases that need a valid
  // ref, or a ref of the wrong kind.
  return R"({"format": "zv-scene/1", "document": )" + document + R"(, "materials": [{"ref": "red"}],
             "objects": [{"ref": "cube", "type": "polygon"}, )" +
         object + "]}";
}

// An object of type null with `tracks` (JSON text).
std::string trackObject(const std::string& tracks) { return R"({"type": "null", "tracks": )" + tracks + "}"; }

// `levels` objects, each the only child (or the cache) of the one before.
std::string nested(int levels, bool caches = false) {
  // nested(3) gives a null object holding a null object holding a null object. `levels` counts the
  // innermost one, so each loop runs levels - 1 times, and nested(1) is a single object.
  std::string objects;
  for (int i = 1; i < levels; ++i) {
    // A cache is a single object while children form an array, so the two variants open
    // differently and must be closed differently below.
    objects += caches ? R"({"type": "null", "cache": )" : R"({"type": "null", "children": [)";
  }
  objects += R"({"type": "null"})";
  // The closing text has to mirror the opening: a cache needs only the object's brace, and
  // children need the array's bracket first.
  for (int i = 1; i < levels; ++i) objects += caches ? "}" : "]}";
  return R"({"format": "zv-scene/1", "objects": [)" + objects + "]}";
}

// Each entry is one complete file with a fault, from broken JSON to a ref that names nothing. A
// fault in the syntax is reported by byte position, one in the content by the path of keys and
// indices leading to it.
TEST_F(JsonScene, MalformedFilesFailNamingTheFileThePlaceAndTheFault) {
  struct Case {
    // The whole text of the file. Some cases are not even JSON, and the first is empty.
    std::string content;
    // A part of the message, often without the start of the path. It is searched for, not compared
    // as a whole, so text before and after it is free to vary.
    std::string fragment;
  };
  // Keys for the inside of an object, without braces, so that a case can add its tags behind them.
  // There is one four-cornered polygon, so per-polygon data must have one entry, and its UVs need
  // four corners.
  const std::string quad = R"("points": [[0,0,0],[1,0,0],[1,1,0],[0,1,0]], "polygons": [[0,1,2,3]])";
  // The same with one triangle, for which three or four corners are accepted per entry; the case
  // using it supplies two.
  const std::string triangle = R"("points": [[0,0,0],[1,0,0],[1,1,0]], "polygons": [[0,1,2]])";
  // Byte positions count from 1: in {"format": "zv-scene/1",} the comma is byte 24 and the brace
  // that may not follow it is byte 25. Unknown keys are listed alphabetically, not in file order.
  // Key times are compared as times: at 30 fps frame 5 is 5/30 s, the same as {"num": 1, "den":
  // 6}, so that pair is not ascending. Guids are compared as numbers, which makes "ab" and "AB"
  // equal.
  const std::vector<Case> cases = {
      // Syntax and overall shape.
      {"", "byte 1: "},
      {R"({"format": "zv-scene/1",})", "byte 25: "},
      {"{\"format\": \"zv-scene/1\", \"objects\": [{\"type\": 5100, \"name\": \"\xff\"}]}",
       "ill-formed UTF-8 byte; last read: '\"?'"},
      {R"({"format": "zv-scene/1", "objects": [{"type": 5100, "matrix": {"pos": [1e999, 0, 0]}}]})", "number overflow"},
      {"[]", "top level: expected an object, not an array of 0"},
      {"{}", "top level: missing \"format\""},
      {R"({"format": "zv-scene/2"})", "format: unknown format \"zv-scene/2\""},
      {R"({"format": "zv-scene/1", "objetcs": [], "material": []})",
       "top level: unknown keys \"material\", \"objetcs\""},
      {R"({"format": "zv-scene/1", "objects": {}})", "objects: expected an array, not an object"},
      // Document and materials.
      {R"({"format": "zv-scene/1", "document": {"uuidSeed": 7}})", "document: unknown key \"uuidSeed\""},
      {R"({"format": "zv-scene/1", "document": {"name": "a/b.c4d"}})", "document.name: expected a file name"},
      {R"({"format": "zv-scene/1", "document": {"unit": {"code": 11}}})",
       "document.unit.code: expected an integer from 1 to 10, not 11"},
      {R"({"format": "zv-scene/1", "document": {"unit": {"code": 2, "scale": 0}}})",
       "document.unit.scale: expected a scale above 0"},
      {R"({"format": "zv-scene/1", "document": {"view": {"displayFilter": -1}}})",
       "document.view.displayFilter: expected an integer from 0 to 4294967295, not -1"},
      {withDocument(R"({"time": {"fps": 0}})", "{\"type\": 1}"),
       "document.time.fps: expected an integer from 1 to 2147483647, not 0"},
      {withDocument(R"({"time": {"start": 0}})", "{\"type\": 1}"),
       "document.time.start: a frame number needs the document's fps (document.time.fps)"},
      {withDocument(R"({"time": {"fps": 30, "start": 10, "end": 5}})", "{\"type\": 1}"),
       "document.time.end: the range ends before it starts"},
      {withDocument(R"({"time": {"current": {"num": 1, "den": 0}}})", "{\"type\": 1}"),
       "document.time.current.den: expected a denominator above 0"},
      {withDocument(R"({"time": {"current": {"num": 1}}})", "{\"type\": 1}"),
       "document.time.current: missing \"den\""},
      {withDocument(R"({"time": {"fps": 30, "current": "1"}})", "{\"type\": 1}"),
       "document.time.current: expected a frame number or {\"num\": n, \"den\": d}, not a string"},
      {withDocument(R"({"render": {"width": 0, "height": 10}})", "{\"type\": 1}"),
       "document.render.width: expected an integer from 1 to 2147483647, not 0"},
      {withDocument(R"({"render": {"width": 640}})", "{\"type\": 1}"), "document.render: missing \"height\""},
      {withDocument(R"({"view": {"camera": {"type": "null"}}})", "{\"type\": 1}"),
       "document.view.camera.type: the editor camera is a camera (5103 or 1057516)"},
      {withDocument(R"({"view": {"camera": 5}})", "{\"type\": 1}"),
       "document.view.camera: expected a ref or a camera object, not 5"},
      {withDocument(R"({"view": {"camera": "red"}})", "{\"type\": 1}"),
       "document.view.camera: \"red\" names a material, not an object"},
      {withDocument(R"({"selection": ["cube", "cube"]})", "{\"type\": 1}"),
       "document.selection[1]: \"cube\" is selected twice"},
      {withDocument(R"({"selection": ["nope"]})", "{\"type\": 1}"),
       "document.selection[0]: no object has the ref \"nope\""},
      {withDocument(R"({"selection": "cube"})", "{\"type\": 1}"),
       "document.selection: expected an array, not a string"},
      {R"({"format": "zv-scene/1", "materials": [{"name": "Red"}]})", "materials[0]: missing \"ref\""},
      {R"({"format": "zv-scene/1", "materials": [{"ref": "a", "type": 1.5}]})",
       "materials[0].type: expected an integer"},
      // Object fields.
      {withObject(R"({"name": "x"})"), "objects[1]: missing \"type\""},
      {withObject(R"({"type": "polgon"})"), "objects[1].type: unknown object type \"polgon\""},
      {withObject(R"({"type": "null", "name": 5})"), "objects[1].name: expected a string, not 5"},
      {withObject(R"({"type": "null", "enabled": "yes"})"), "objects[1].enabled: expected true, false or an integer"},
      {withObject(R"({"type": "null", "render": "hidden"})"),
       "objects[1].render: expected \"on\", \"off\" or \"default\""},
      {withObject(R"({"type": "null", "deformer": 1})"), "objects[1].deformer: expected true or false, not 1"},
      {withObject(R"({"type": "null", "dirty": -1})"), "objects[1].dirty: expected an integer from 0 to 1000000"},
      {withObject(R"({"type": "null", "cache": []})"), "objects[1].cache: expected an object, not an array of 0"},
      {withObject(R"({"type": "null", "matrix": {"pos": [0, 0, 0], "x": [1, 0, 0]}})"), "objects[1].matrix: mixes"},
      {withObject(R"({"type": "null", "matrix": {"pos": [0, 0]}})"),
       "objects[1].matrix.pos: expected [x, y, z], not an array of 2"},
      {withObject(R"({"type": "null", "matrix": {"x": [1, "0", 0]}})"),
       "objects[1].matrix.x[1]: expected a number, not a string"},
      {withObject(R"({"type": "null", "matrix": {"rotation": [0, 0, 0]}})"),
       "objects[1].matrix: unknown key \"rotation\""},
      {withObject(R"({"type": "null", "guid": "xyz"})"), "objects[1].guid: expected 1 to 16 hex digits"},
      {withObject(R"({"type": "null", "guid": "00"})"), "objects[1].guid: the guid must not be 0"},
      {withObject(R"({"type": "null", "guid": "ab"}, {"type": "null", "guid": "AB"})"),
       "objects[2].guid: the guid AB is used twice"},
      // Parameters.
      {withObject(R"({"type": "null", "params": {"abc": 1}})"),
       "objects[1].params.abc: parameter ids are 32-bit integers"},
      {withObject(R"({"type": "null", "params": {"906": 0}})"), "objects[1].params.906: set \"enabled\" instead"},
      {withObject(R"({"type": "null", "params": {"1": true}})"),
       "objects[1].params.1: expected a number, [x, y, z], a string or {\"link\": ...}, not true"},
      {withObject(R"({"type": "null", "params": {"1": 3000000000}})"),
       "objects[1].params.1: expected an integer from -2147483648 to 2147483647, not 3000000000"},
      {withObject(R"({"type": "null", "params": {"1": {"link": "cube", "weight": 1}}})"),
       "objects[1].params.1: unknown key \"weight\""},
      // Geometry.
      {withObject(R"({"type": "polygon", "polygons": [[0, 1, 2]]})"), "objects[1].polygons: polygons without points"},
      {withObject(
           R"({"type": "null", "children": [{"type": "polygon", "points": [[0,0,0],[1,0,0],[1,1,0],[0,1,0]], "polygons": [[0,1,2,3],[0,1,2,4]]}]})"),
       "objects[1].children[0].polygons[1][3]: point index 4 is outside the 4 points"},
      {withObject(R"({"type": "polygon", "points": [[0,0,0],[1,0,0],[1,1,0]], "polygons": [[0,-1,2]]})"),
       "polygons[0][1]: point index -1 is outside the 3 points"},
      {withObject(R"({"type": "polygon", "points": [[0,0,0],[1,0,0],[1,1,0]], "polygons": [[0,1,2,0,1]]})"),
       "polygons[0]: expected 3 or 4 point indices, not 5"},
      {withObject(R"({"type": "polygon", "points": [[0,0,0],[1,0,0],[1,1,0]], "polygons": [[0,1]]})"),
       "polygons[0]: expected 3 or 4 point indices, not 2"},
      {withObject(R"({"type": "polygon", "points": [[0,0,0,0]]})"), "objects[1].points[0]: expected [x, y, z]"},
      // Tags.
      {withObject(R"({"type": "null", "tags": [{"type": "uv"}]})"), "objects[1].tags[0].type: unknown tag type \"uv\""},
      {withObject(R"({"type": "null", "tags": [{"material": "red"}]})"), "objects[1].tags[0]: missing \"type\""},
      {withObject(R"({"type": "null", "tags": [{"type": "texture", "tilling": [1, 1]}]})"),
       "objects[1].tags[0]: unknown key \"tilling\""},
      {withObject(R"({"type": "null", "tags": [{"type": "texture", "noContainer": true, "offset": [0, 0]}]})"),
       "objects[1].tags[0].noContainer: a tag without a container has no offset or tiling"},
      {withObject(R"({"type": "null", "tags": [{"type": "texture", "tiling": [1]}]})"),
       "objects[1].tags[0].tiling: expected [u, v]"},
      {withObject(R"({"type": "polygon", )" + quad + R"(, "tags": [{"type": "uvw", "uv": []}]})"),
       "objects[1].tags[0].uv: expected one entry per polygon (1), not 0"},
      {withObject(R"({"type": "polygon", )" + quad +
                  R"(, "tags": [{"type": "uvw", "uv": [[[0,0,0],[1,0,0],[1,1,0]]]}]})"),
       "objects[1].tags[0].uv[0]: expected 4 corners"},
      {withObject(R"({"type": "polygon", )" + triangle +
                  R"(, "tags": [{"type": "normal", "normals": [[[0,0,1],[0,0,1]]]}]})"),
       "objects[1].tags[0].normals[0]: expected 3 or 4 corners"},
      {withObject(R"({"type": "polygon", )" + quad +
                  R"(, "tags": [{"type": "normal", "normals": [[[0,0,1],[0,1],[0,0,1],[0,0,1]]]}]})"),
       "objects[1].tags[0].normals[0][1]: expected [x, y, z]"},
      {withObject(R"({"type": "null", "tags": [{"type": "polySelection", "name": "s", "polygons": [2, -1]}]})"),
       "objects[1].tags[0].polygons[1]: expected an integer from 0 to 2147483647, not -1"},
      {withObject(R"({"type": "null", "tags": [{"type": "polySelection", "name": "s", "ranges": [[4, 2]]}]})"),
       "objects[1].tags[0].ranges[0]: the range ends before it starts"},
      {withObject(R"({"type": "null", "tags": [{"type": "polySelection", "polygons": [1]}]})"),
       "objects[1].tags[0]: missing \"name\""},
      {withObject(R"({"type": "null", "tags": [{"type": "phong", "angle": 200}]})"),
       "objects[1].tags[0].angle: expected an angle from 0 to 180 degrees"},
      // Tracks, on objects and on tags.
      {withDocument(R"({"time": {"fps": 30}})",
                    trackObject(R"([{"target": "pos.x",
                                     "keys": [{"frame": 5, "value": 0}, {"frame": 4, "value": 1}]}])")),
       "objects[1].tracks[0].keys[1]: keys must be in strictly ascending time"},
      {withDocument(R"({"time": {"fps": 30}})",
                    trackObject(R"([{"target": 1,
                                     "keys": [{"frame": 5, "value": 0}, {"time": {"num": 1, "den": 6}, "value": 1}]}])")),
       "objects[1].tracks[0].keys[1]: keys must be in strictly ascending time"},
      {withObject(trackObject(R"([{"target": "pos.x", "keys": [{"frame": 5, "value": 0}]}])")),
       "objects[1].tracks[0].keys[0].frame: a frame number needs the document's fps (document.time.fps)"},
      {withObject(trackObject(R"([{"target": "pos.w", "keys": [{"time": {"num": 0, "den": 1}, "value": 0}]}])")),
       "objects[1].tracks[0].target: unknown track target \"pos.w\""},
      {withObject(trackObject(R"([{"target": 1.5, "keys": [{"time": {"num": 0, "den": 1}, "value": 0}]}])")),
       "objects[1].tracks[0].target: expected an integer"},
      {withObject(trackObject(R"([{"target": "rot.h", "keys": []}])")),
       "objects[1].tracks[0].keys: a track needs at least one key"},
      {withObject(trackObject(R"([{"target": "rot.h"}])")), "objects[1].tracks[0]: missing \"keys\""},
      {withObject(trackObject(R"([{"target": "rot.h", "keys": [{"value": 1}]}])")),
       "objects[1].tracks[0].keys[0]: expected either \"frame\" or \"time\""},
      {withDocument(R"({"time": {"fps": 30}})",
                    trackObject(R"([{"target": "rot.h",
                                     "keys": [{"frame": 1, "time": {"num": 0, "den": 1}, "value": 1}]}])")),
       "objects[1].tracks[0].keys[0]: expected either \"frame\" or \"time\""},
      {withObject(trackObject(R"([{"target": "rot.h", "keys": [{"time": 3, "value": 1}]}])")),
       "objects[1].tracks[0].keys[0].time: expected {\"num\": n, \"den\": d}, not 3"},
      {withObject(trackObject(R"([{"target": "rot.h", "keys": [{"time": {"num": 0, "den": 1}}]}])")),
       "objects[1].tracks[0].keys[0]: missing \"value\""},
      {withObject(trackObject(R"([{"target": 7, "keys": [{"time": {"num": 0, "den": 1}, "value": 1}]},
                                  {"target": 7, "keys": [{"time": {"num": 0, "den": 1}, "value": 2}]}])")),
       "objects[1].tracks[1].target: a second track for this target"},
      {withObject(R"({"type": "null", "tags": [{"type": 5676, "tracks": [{"target": "size", "keys": []}]}]})"),
       "objects[1].tags[0].tracks[0].target: unknown track target \"size\""},
      {withObject(R"({"type": "null", "tags": [{"type": "phong", "tracks": {}}]})"),
       "objects[1].tags[0].tracks: expected an array, not an object"},
      // Tags given by type id.
      {withObject(R"({"type": "null", "tags": [{"type": 5616}]})"),
       "objects[1].tags[0].type: tag 5616 is written as {\"type\": \"texture\"}"},
      {withObject(R"({"type": "null", "tags": [{"type": 5600}]})"),
       "objects[1].tags[0].type: tag 5600 is written as \"points\" of the object"},
      {withObject(R"({"type": "null", "tags": [{"type": 1029526, "name": "x"}]})"),
       "objects[1].tags[0]: unknown key \"name\""},
      {withObject(R"({"type": "null", "tags": [{"type": 1029526, "params": {"1151": true}}]})"),
       "objects[1].tags[0].params.1151: expected a number, [x, y, z], a string or {\"link\": ...}, not true"},
      // Refs and links, resolved once the whole file is read.
      {withObject(R"({"ref": "red", "type": "null"})"), "objects[1].ref: the ref \"red\" is used twice"},
      {withObject(R"({"ref": "", "type": "null"})"), "objects[1].ref: empty ref"},
      {withObject(R"({"type": "null", "params": {"1001": {"link": "missing"}}})"),
       "objects[1].params.1001.link: no object or material has the ref \"missing\""},
      {withObject(R"({"type": "null", "tags": [{"type": "texture", "material": "cube"}]})"),
       "objects[1].tags[0].material: \"cube\" names an object, not a material"},
      {withObject(R"({"type": "null", "tags": [{"type": "texture", "material": "blue"}]})"),
       "objects[1].tags[0].material: no material has the ref \"blue\""},
      {withObject(R"({"type": "null", "origin": "red"})"),
       "objects[1].origin: \"red\" names a material, not an object"},
      // Nesting, through children or caches.
      {nested(257), "objects nest deeper than 256 levels"},
      {nested(257, true), "objects nest deeper than 256 levels"},
  };
  // A mismatch does not stop the loop, so one run shows the whole list of messages that changed.
  for (const Case& c : cases) {
    const std::string message = messageOf(write(c.content));
    // Position 0 as the start of rfind allows a match only at the very beginning, so the message
    // has to lead with the file's name.
    EXPECT_EQ(message.rfind("scene.json: ", 0), 0u) << message;
    // The message and the wanted part are both printed, since the line number is the same for
    // every case and does not say which one failed.
    EXPECT_NE(message.find(c.fragment), std::string::npos) << "message: " << message << "\nwanted: " << c.fragment;
  }
}

// The loader descends object by object, so its depth must be limited by a check of its own. Input
// far beyond the limit has to end in the ordinary error and not in a crash of the process.
TEST_F(JsonScene, DeepNestingFailsWithoutExhaustingTheStack) {
  // 256 levels are still accepted. names() lists one row of siblings, and here the top level has a
  // single object, however many lie below it.
  EXPECT_EQ(names(load(nested(256))->firstObject()).size(), 1u);
  // 20000 levels are far more than the 257 that already fail, and the answer must be the same
  // message.
  EXPECT_NE(messageOf(write(nested(20000))).find("nest deeper than 256"), std::string::npos);
  // Deep arrays where a vector belongs, and deep JSON in general, end in a message too.
  const std::string deepArray = std::string(20000, '[') + std::string(20000, ']');
  // Parameter 1 is given 20000 arrays, one inside the other. The outermost has one element, not
  // three, so it is refused as a vector and the message names the parameter.
  EXPECT_NE(messageOf(write(withObject(R"({"type": "null", "params": {"1": )" + deepArray + "}}")))
                .find("params.1: expected [x, y, z]"),
            std::string::npos);
}

// One file holding every kind of field; the tests below read parts of it back.
const char* const fullScene = R"({"format": "zv-scene/1",
 "document": {"name": "shot.c4d", "unit": {"code": 9, "scale": 2.5}, "view": {"displayFilter": 6}},
 "materials": [{"ref": "red", "name": "Red"},
               {"ref": "node", "name": "Node", "type": 1055555, "key": "k\u00e9y"}],
 "objects": [
   {"ref": "group", "name": "Group", "type": "null", "guid": "00ff00ff00ff00ff",
    "matrix": {"offset": [1, 2, 3], "x": [0, 1, 0], "y": [-1, 0, 0], "z": [0, 0, 2]},
    "children": [
      {"ref": "mesh", "name": "Mesh", "type": 5100, "render": "on", "filterBits": 4,
       "matrix": {"pos": [10, 0, 0], "rot": [90, 90, 0]},
       "points": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [2, 0, 0]],
       "polygons": [[0, 1, 2, 3], [1, 4, 2]],
       "tags": [
         {"type": "phong", "angle": 90},
         {"type": "texture", "material": "red", "selection": "front", "offset": [0.5, 0.25], "tiling": [2, 4]},
         {"type": "texture", "material": null},
         {"type": "texture", "noContainer": true},
         {"type": "uvw", "uv": [[[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], [[0, 0, 0], [1, 0, 0], [1, 1, 0]]]},
         {"type": "normal", "normals": [[[0, 0, 1], [0, 0, 1], [0, 0, 1], [0, 0, 1]],
                                        [[0, 0, -1], [0, 0, -1], [0, 0, -1], [0, 0, -1]]]},
         {"type": "polySelection", "name": "front", "polygons": [0, 7], "ranges": [[2, 3]]}]},
      {"name": "Hidden", "type": "light", "render": "off", "enabled": 0, "deformer": true, "control": true,
       "matrix": {"rot": [0, 0, 90], "scale": [2, 3, 4]}}]},
   {"name": "Links", "type": "instance", "enabled": false,
    "params": {"1001": {"link": "later"}, "1002": {"link": null}, "1003": {"link": "node"},
               "2000": 7, "2001": 2.5, "2002": [1, 2, 3], "2003": "text"}},
   {"ref": "later", "name": "Generator", "type": "cloner",
    "cache": {"name": "Cache root", "type": "polygon", "origin": "mesh",
              "children": [{"name": "Cache child", "type": "null"}]},
    "deformCache": {"name": "Deformed", "type": "polygon"}}]})";

// Loads fullScene for each test and walks to the objects the tests ask about. The document is read
// back through the same tree calls that other code uses, not through the refs of the file.
class FullScene : public JsonScene {
 protected:
  // The pointers are found by position: Group is the first object, Mesh its first child and Hidden
  // the sibling of Mesh; Links and Generator follow Group at the top level. Reordering the objects
  // in fullScene means changing these steps too.
  void SetUp() override {
    document = load(fullScene);
    group = document->firstObject();
    mesh = group->firstChild();
    hidden = mesh->next();
    links = group->next();
    generator = links->next();
  }

  // Owns the whole tree, so the pointers below are valid for as long as it is kept.
  std::unique_ptr<BaseDocument> document;
  // Borrowed, and not const, so that the tests can compare them directly with the non-const
  // pointers stored in links and origins.
  HostObject* group = nullptr;
  HostObject* mesh = nullptr;
  HostObject* hidden = nullptr;
  HostObject* links = nullptr;
  HostObject* generator = nullptr;
};

TEST_F(FullScene, DocumentAndMaterialsReadBack) {
  // The file on disk is scene.json, so this name can only come from "document.name". It replaces
  // the file's name but not its folder, which the next line still finds in the path.
  EXPECT_EQ(text(document->GetDocumentName()), "shot.c4d");
  EXPECT_EQ(text(document->GetDocumentPath()), folder.str());
  GeData unit;
  // Asserted because the call returns false for a document without a unit, and `unit` would then
  // hold nothing to compare.
  ASSERT_TRUE(document->GetParameter(documentUnitScale, unit));
  // The file's "code" becomes the unit and its "scale" is kept as given; the two numbers differ,
  // so a mix-up would be noticed.
  EXPECT_EQ(unit.GetUnitScale(), (UnitScaleData{.scale = 2.5, .unit = 9}));
  ASSERT_TRUE(document->activeView());
  EXPECT_EQ(document->activeView()->displayFilter, 6u);

  ASSERT_EQ(document->materials().size(), 2u);
  const HostMaterial& red = *document->materials()[0];
  const HostMaterial& node = *document->materials()[1];
  EXPECT_EQ(text(red.name()), "Red");
  EXPECT_EQ(red.type(), materialStandard);
  // "Red" has no "key" in the file, so it holds no unique data at all under this id, not an empty
  // value.
  EXPECT_FALSE(red.uniqueData(1055557));
  EXPECT_EQ(node.type(), 1055555);
  EXPECT_EQ(node.uniqueData(1055557), "k\xc3\xa9y");
}

// A cache belongs to its generator but is not part of the scene's own hierarchy. Were it linked
// among the siblings or children, code walking the tree would meet the generated objects as well.
TEST_F(FullScene, TreeKeepsFileOrderWithCachesBesideIt) {
  EXPECT_EQ(names(document->firstObject()), (std::vector<std::string>{"Group", "Links", "Generator"}));
  EXPECT_EQ(names(group->firstChild()), (std::vector<std::string>{"Mesh", "Hidden"}));
  EXPECT_EQ(mesh->parent(), group);
  // The guid is written as a string of hex digits and read as one 64-bit number, with the leading
  // zeros making no difference.
  EXPECT_EQ(group->guid(), 0x00ff00ff00ff00ffull);
  // Mesh gives its type as the number 5100 while the other objects use aliases; both ways end in
  // the same kind of type id.
  EXPECT_EQ(mesh->type(), objectPolygon);
  EXPECT_EQ(hidden->type(), objectLight);
  EXPECT_EQ(generator->type(), objectCloner);

  HostObject* cache = generator->cache();
  ASSERT_TRUE(cache);
  EXPECT_EQ(text(cache->name()), "Cache root");
  // The cache root has no ordinary place in the tree; cacheParent leads from it back to the object
  // that generated it.
  EXPECT_EQ(cache->cacheParent(), generator);
  // "origin" names an object by ref, here "mesh", which lies in a different part of the tree. It
  // is resolved to the object itself.
  EXPECT_EQ(cache->origin(), mesh);
  EXPECT_EQ(names(cache->firstChild()), (std::vector<std::string>{"Cache child"}));
  // A deeper cache object also answers with the generator, not with the cache root directly above
  // it, so one call finds the generator from within the cache.
  EXPECT_EQ(cache->firstChild()->cacheParent(), generator);
  // Held apart from cache(): the generator has both at once, and setting one must not replace the
  // other.
  ASSERT_TRUE(generator->deformCache());
  EXPECT_EQ(text(generator->deformCache()->name()), "Deformed");
}

// Group leaves the optional flags out, Mesh and Hidden set some of them, so defaults and given
// values are seen side by side in one document.
TEST_F(FullScene, FlagsHaveTheirDefaultsUnlessGiven) {
  EXPECT_EQ(group->parameter(objectEnabled), GeData(int32_t(1)));  // set although the file omits it
  // Hidden writes 0 and Links writes false. Both are accepted and stored as the same 32-bit
  // integer, so readers need to handle only one form.
  EXPECT_EQ(hidden->parameter(objectEnabled), GeData(int32_t(0)));
  EXPECT_EQ(links->parameter(objectEnabled), GeData(int32_t(0)));
  // An omitted "render" stays Undefined and does not turn into On; the object has made no choice
  // of its own.
  EXPECT_EQ(group->renderMode(), RenderMode::Undefined);
  EXPECT_EQ(mesh->renderMode(), RenderMode::On);
  EXPECT_EQ(hidden->renderMode(), RenderMode::Off);
  // Without "filterBits" the value is 1. Mesh gives 4, which replaces that default; a combination
  // of the two would be 5.
  EXPECT_EQ(group->filterCategories(), 1u);
  EXPECT_EQ(mesh->filterCategories(), 4u);
  // Masked before comparing, so other bits in info() do not affect the result.
  EXPECT_EQ(hidden->info() & infoDeformer, infoDeformer);
  EXPECT_EQ(mesh->info() & infoDeformer, 0u);
  // "control" is read back as an object bit, unlike "deformer" above it, which is part of info().
  EXPECT_TRUE(hidden->hasBit(bitControlObject));
  EXPECT_FALSE(mesh->hasBit(bitControlObject));
}

// Two notations are covered: explicit axes with an offset, and position, rotation and scale. A
// file may not mix them in one matrix, so they are tested on different objects.
TEST_F(FullScene, MatricesReadFromAxesAndFromPositionRotationScale) {
  // Axes given in the file are copied without arithmetic, so exact equality is right here. The z
  // axis of length 2 shows that they are not normalised.
  EXPECT_EQ(group->localMatrix(), (HostMatrix{{1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 2}}));
  // H = 90, P = 90: RotX(90) keeps x, sends y to -z and z to y; RotY(90) then sends x to z,
  // -z to x and keeps y. So x goes to z, y to x and z to y.
  const HostMatrix& turned = mesh->localMatrix();
  // "pos" becomes the offset as it stands; the rotation turns only the axes.
  expectNear(turned.off, {10, 0, 0}, "mesh offset");
  expectNear(turned.x, {0, 0, 1}, "mesh x");
  expectNear(turned.y, {1, 0, 0}, "mesh y");
  expectNear(turned.z, {0, 1, 0}, "mesh z");
  // B = 90 turns x to -y and y to x; the axes then carry the scale.
  const HostMatrix& scaled = hidden->localMatrix();
  // This matrix gives no "pos", so the offset falls back to zero.
  expectNear(scaled.off, {0, 0, 0}, "hidden offset");
  expectNear(scaled.x, {0, -2, 0}, "hidden x");
  // The scale belongs to the object's own axes, not to the world's. The second factor, 3,
  // lengthens the y axis, which after the turn points along world x: (1, 0, 0) times 3 is (3, 0,
  // 0).
  expectNear(scaled.y, {3, 0, 0}, "hidden y");
  expectNear(scaled.z, {0, 0, 4}, "hidden z");
}

// Points and polygons are keys of the object in the file but tags in the model. They take places 0
// and 1 and push the seven listed tags to places 2 to 8, the indices used here and in the texture
// test.
TEST_F(FullScene, GeometryTagsComeFirstAndTheOthersInFileOrder) {
  std::vector<int32_t> types;
  for (const auto& tag : mesh->tags()) types.push_back(tag->type());
  EXPECT_EQ(types, (std::vector<int32_t>{tagPoints, tagPolygons, tagPhong, tagTexture, tagTexture, tagTexture, tagUvw,
                                         tagNormals, tagPolygonSelection}));
  // Fatal checks, because the lines after them index into these arrays.
  ASSERT_EQ(mesh->pointCount(), 5);
  ASSERT_EQ(mesh->polygonCount(), 2);
  EXPECT_EQ(mesh->polygons()[0], (Polygon4{0, 1, 2, 3}));
  EXPECT_EQ(mesh->polygons()[1], (Polygon4{1, 4, 2, 2}));  // a triangle repeats its last index
  EXPECT_EQ(mesh->points()[4], (Vec3{2, 0, 0}));

  // Written as 90 degrees and stored in radians, so the expected value is pi / 2, with a small
  // tolerance for the conversion.
  EXPECT_NEAR(mesh->tags()[2]->parameter(phongAngle).GetFloat(), std::numbers::pi / 2, 1e-12);
  // Unchecked casts like this one rest on the type list compared above: place 6 is the UVW tag, 7
  // the normal tag and 8 the polygon selection.
  const auto& uvw = static_cast<const UvwTag&>(*mesh->tags()[6]).corners;
  ASSERT_EQ(uvw.size(), 2u);
  EXPECT_EQ(uvw[0][3], (Vec3{0, 1, 0}));
  EXPECT_EQ(uvw[1][3], (Vec3{1, 1, 0}));  // three corners given: the fourth copies the third
  const auto& normals = static_cast<const NormalTag&>(*mesh->tags()[7]).normals;
  ASSERT_EQ(normals.size(), 2u);
  // The second polygon is a triangle, yet its entry gives four normals, which is accepted. This
  // reads its third corner; the two polygons have opposite normals, so mixed-up entries would be
  // noticed.
  EXPECT_EQ(normals[1][2], (Vec3{0, 0, -1}));
  // The single indices 0 and 7 and the range [2, 3] come from two different keys and end in one
  // sorted list. Ranges include both ends, so a single index n is stored as {n, n}.
  const auto& selection = static_cast<const SelectionTag&>(*mesh->tags()[8]);
  EXPECT_EQ(text(selection.name()), "front");
  // Index 7 lies beyond the two polygons and is kept.
  EXPECT_EQ(selection.selection.ranges(), (std::vector<SelectionRange>{{0, 0}, {2, 3}, {7, 7}}));
}

// Mesh has three texture tags, at places 3 to 5, which differ in what they leave out: the first
// gives everything, the second has a null material, and the third has neither a material nor a
// container.
TEST_F(FullScene, TextureTagsKeepMaterialRestrictionAndPlacement) {
  const auto& restricted = static_cast<const TextureTag&>(*mesh->tags()[3]);
  // Compared by address: the tag must point at the material in the document's list and not at a
  // copy of it.
  EXPECT_EQ(restricted.material(), document->materials()[0].get());
  EXPECT_EQ(text(restricted.restriction()), "front");
  // Offset and tiling live in the tag's container, so without one there is nothing to read them
  // from.
  ASSERT_TRUE(restricted.container());
  EXPECT_EQ(restricted.container()->at(textureOffsetU).GetFloat(), 0.5);
  EXPECT_EQ(restricted.container()->at(textureOffsetV).GetFloat(), 0.25);
  EXPECT_EQ(restricted.container()->at(textureTilesU).GetFloat(), 2.0);
  EXPECT_EQ(restricted.container()->at(textureTilesV).GetFloat(), 4.0);

  // material null: a link record pointing nowhere; placement at its defaults.
  const auto& nowhere = static_cast<const TextureTag&>(*mesh->tags()[4]);
  GeData link;
  // The call returns true because a record exists; only its target is empty. That is what
  // separates "material": null from a tag without the key.
  ASSERT_TRUE(nowhere.parameter(textureMaterialLink, link));
  EXPECT_EQ(link, GeData(LinkValue{}));
  EXPECT_EQ(text(nowhere.restriction()), "");
  ASSERT_TRUE(nowhere.container());
  // The file gives no placement for this tag, but the container is there and filled with the
  // neutral values: offset 0 and tiling 1.
  EXPECT_EQ(nowhere.container()->at(textureOffsetU).GetFloat(), 0.0);
  EXPECT_EQ(nowhere.container()->at(textureTilesV).GetFloat(), 1.0);

  // No material key: no link record at all; noContainer: no container.
  const auto& bare = static_cast<const TextureTag&>(*mesh->tags()[5]);
  // False means that no record exists. `link` still serves only as the place for an answer, and
  // its content is not looked at afterwards.
  EXPECT_FALSE(bare.parameter(textureMaterialLink, link));
  EXPECT_FALSE(bare.container());
}

// All the values sit on one object, each under its own id, so the form of the JSON value is the
// only thing that decides which type is stored.
TEST_F(FullScene, ParametersHoldEveryValueFormAndLinksInAllThreeStates) {
  // Links is read before Generator exists, so the loader has to note the ref and fill in the
  // target once the objects have been read.
  EXPECT_EQ(links->parameter(1001), GeData(LinkValue{generator}));  // named later in the file
  EXPECT_EQ(links->parameter(1002), GeData(LinkValue{}));
  // Refs of materials and objects share one set of names, so an object's parameter can link a
  // material without saying which kind is meant.
  EXPECT_EQ(links->parameter(1003), GeData(LinkValue{document->materials()[1].get()}));
  GeData absent;
  // This overload reports through its return value whether the parameter exists, so a missing one
  // can be told from a link that is empty, like 1002.
  EXPECT_FALSE(links->parameter(1004, absent));
  // 7 has no decimal point and becomes an integer, 2.5 a float. A reader asking for a float needs
  // the file to say 7.0.
  EXPECT_EQ(links->parameter(2000), GeData(int32_t(7)));
  EXPECT_EQ(links->parameter(2001), GeData(2.5));
  EXPECT_EQ(links->parameter(2002), GeData(Vec3{1, 2, 3}));
  EXPECT_EQ(links->parameter(2003), GeData(String("text")));
}

// Builds a scene with one object per alias, in the order of the table, and then walks table and
// objects in step.
TEST_F(JsonScene, TypeAliasesNameTheHostsTypeIds) {
  const std::vector<std::pair<std::string, int32_t>> aliases = {
      {"polygon", 5100},   {"null", 5140},   {"instance", 5126},  {"light", 5102},       {"coronaLight", 1032104},
      {"redshiftLight", 1036751}, {"camera", 5103}, {"camera2", 1057516}, {"cloner", 1018544}, {"array", 5150}};
  std::string objects;
  for (const auto& [alias, id] : aliases) {
    // The separator goes in front of each object except the first, because JSON does not allow a
    // comma after the last one.
    objects += std::string(objects.empty() ? "" : ", ") + R"({"type": ")" + alias + "\"}";
  }
  const auto document = load(R"({"format": "zv-scene/1", "objects": [)" + objects + "]}");
  const HostObject* object = document->firstObject();
  for (const auto& [alias, id] : aliases) {
    // Fatal, as the next line dereferences the pointer. It ends the test if the document has fewer
    // objects than the table has aliases.
    ASSERT_TRUE(object) << alias;
    EXPECT_EQ(object->type(), id) << alias;
    object = object->next();
  }
}

// "format" is the only key a scene must have, so this file shows what the document looks like when
// everything else is left to its defaults.
TEST_F(JsonScene, MinimalFileHasNoUnitTheEditorViewAndTheFilesName) {
  // The suffix is in capitals on purpose: choosing the loader must not depend on case, while the
  // document's name below keeps the spelling of the file.
  const auto document = loadSceneFile(write(R"({"format": "zv-scene/1"})", "Empty.JSON"));
  EXPECT_EQ(text(document->GetDocumentName()), "Empty.JSON");
  EXPECT_EQ(text(document->GetDocumentPath()), folder.str());
  GeData unit;
  // No unit is invented for a file that gives none; the parameter is absent, and the caller learns
  // so from the false result.
  EXPECT_FALSE(document->GetParameter(documentUnitScale, unit));
  // The host opens every document in a view (editor_view_test.cpp).
  ASSERT_TRUE(document->activeView());
  // The view looks through the document's editor camera when the file names no other.
  EXPECT_EQ(document->activeView()->camera, document->editorCamera());
  EXPECT_FALSE(document->firstObject());
  EXPECT_TRUE(document->materials().empty());
  // A null render is no render settings.
  const auto nulls = load(R"({"format": "zv-scene/1", "document": {"render": null}})");
  // "render": null is accepted and counts as not given, whereas a "render" object must have both a
  // width and a height.
  EXPECT_FALSE(nulls->renderSettings());
}

// The preview is a file beside the scene, so it is looked up relative to the scene's folder, and a
// picture that cannot be read makes the whole load fail.
TEST_F(JsonScene, PreviewPictureLoadsFromTheScenesFolderOrFailsNamingIt) {
  HostBitmap picture;
  // Width and height differ so that exchanging them would be noticed. The pixels do not matter,
  // because only the size is compared.
  ASSERT_TRUE(picture.allocate(3, 2));
  // Has to be on disk before load() runs, since the picture is read while the scene is being
  // loaded.
  ASSERT_TRUE(picture.savePng(Filename(stringOf((folder.path() / "preview.png").string()))));
  const auto document = load(R"({"format": "zv-scene/1", "document": {"preview": "preview.png"}})");
  ASSERT_NE(document->GetDocPreviewBitmap(), nullptr);
  EXPECT_EQ(document->GetDocPreviewBitmap()->width(), 3);
  EXPECT_EQ(document->GetDocPreviewBitmap()->height(), 2);
  // Without the key there is no bitmap, and the getter answers null.
  EXPECT_EQ(load(R"({"format": "zv-scene/1"})")->GetDocPreviewBitmap(), nullptr);

  // The exception is caught by hand because its text is checked afterwards. A scene that loads in
  // spite of the missing picture reaches FAIL.
  try {
    load(R"({"format": "zv-scene/1", "document": {"preview": "missing.png"}})");
    FAIL() << "a missing preview loaded";
  } catch (const SceneFileError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("scene.json: document.preview: the preview does not load"), std::string::npos) << message;
    // The message must name the picture too, as the scene's own path does not tell which file was
    // not found.
    EXPECT_NE(message.find("missing.png"), std::string::npos) << message;
  }
}

TEST_F(JsonScene, DirtyRaisesTheDataCountThatManyTimes) {
  const auto document =
      load(R"({"format": "zv-scene/1", "objects": [{"type": "null"}, {"type": "null", "dirty": 3}]})");
  const HostObject* plain = document->firstObject();
  // Compared with an object that is alike except for "dirty". Building an object may itself raise
  // the count, so the test asks for a difference of exactly 3 and not for a fixed number.
  EXPECT_EQ(plain->next()->dirtyCount(dirtyData), plain->dirtyCount(dirtyData) + 3);
}

// Unlike the inline scenes above, this one is a file of the repository. The test fixes what the
// sample has to contain, so editing the sample may mean editing the numbers here.
TEST(SampleScene, LoadsWithItsHierarchyInstancesAndHiddenObjects) {
  // Found from the path of this source file, two folders up and into scenes/, so the result does
  // not depend on the directory from which the tests are started, provided the compiler was given
  // a full path.
  const auto sample = std::filesystem::path(__FILE__).parent_path() / "../../scenes/sample.json";
  const auto document = loadSceneFile(sample);
  EXPECT_EQ(document->GetDocumentName(), Filename(String("sample.json")));
  // Four plain, five textured, then an Octane, a Redshift and a Redshift node material.
  EXPECT_EQ(document->materials().size(), 12u);
  ASSERT_NE(document->GetDocPreviewBitmap(), nullptr);
  GeData unit;
  ASSERT_TRUE(document->GetParameter(documentUnitScale, unit));
  EXPECT_EQ(unit.GetUnitScale(), (UnitScaleData{.scale = 1, .unit = int32_t(DocumentUnit::Metre)}));

  // The first six top-level objects are reached by stepping from one to the next, so they must
  // keep this order in the sample; new objects belong after them.
  const HostObject* floor = document->firstObject();
  const HostObject* props = floor->next();
  const HostObject* instance = props->next();
  const HostObject* instanceOfInstance = instance->next();
  const HostObject* hidden = instanceOfInstance->next();
  const HostObject* disabled = hidden->next();
  ASSERT_TRUE(disabled);
  EXPECT_EQ(names(props->firstChild()), (std::vector<std::string>{"Cube", "Gem"}));
  const HostObject* cube = props->firstChild();
  EXPECT_EQ(cube->polygonCount(), 6);
  EXPECT_TRUE(cube->next()->findTag(tagPhong));
  // The instance links an object inside another group. The target is the object itself, so the
  // link does not depend on where either of them sits.
  EXPECT_EQ(instance->parameter(instanceLink).GetLink().target, cube);
  // The link stays as written: it names the first instance and is not followed on to the cube that
  // this one refers to.
  EXPECT_EQ(instanceOfInstance->parameter(instanceLink).GetLink().target, instance);
  EXPECT_EQ(hidden->renderMode(), RenderMode::Off);
  EXPECT_EQ(disabled->parameter(objectEnabled).GetInt32(), 0);
}

// Looks through the top-level siblings only, not their children, and returns the first match. A
// missing name is recorded as a test failure and gives null, which does not end the test by
// itself, so a caller that needs to stop must assert on the result.
const HostObject* topLevelNamed(const BaseDocument& document, const std::string& name) {
  for (const HostObject* object = document.firstObject(); object; object = object->next()) {
    if (text(object->name()) == name) return object;
  }
  ADD_FAILURE() << "no top-level object " << name;
  return nullptr;
}

// Looks objects up by name, so the order of the cameras and lights in the sample is free, except
// where the selection lists them.
TEST(SampleScene, HoldsAnimatedCamerasTheirViewAndLightsOfEveryKind) {
  const auto document = loadSceneFile(std::filesystem::path(__FILE__).parent_path() / "../../scenes/sample.json");
  GeData value;
  ASSERT_TRUE(document->GetParameter(documentFps, value));
  EXPECT_EQ(value.GetInt32(), 30);
  ASSERT_TRUE(document->GetParameter(documentMaxTime, value));
  // Times are compared as times, not as frame numbers: frame 90 at 30 frames per second is 3
  // seconds.
  EXPECT_EQ(value.GetTime(), frameTime(90, 30));
  ASSERT_TRUE(document->renderSettings());
  EXPECT_EQ(document->renderSettings()->width, 1920);
  ASSERT_TRUE(document->editorCamera());
  EXPECT_EQ(document->activeView()->camera, document->editorCamera());

  const HostObject* shot = topLevelNamed(*document, "Shot camera");
  const HostObject* target = topLevelNamed(*document, "Target camera");
  ASSERT_TRUE(shot && target);
  // The selection keeps the order of the file. The casts only match the element type of the
  // returned vector; the objects are not changed through them.
  EXPECT_EQ(document->selectedObjects(), (std::vector<HostObject*>{const_cast<HostObject*>(shot),
                                                                    const_cast<HostObject*>(target)}));
  EXPECT_EQ(shot->type(), objectCamera);
  EXPECT_EQ(target->type(), objectCameraAlt);
  ASSERT_FALSE(shot->tracks().empty());
  // The first track runs from frame 10 to frame 40. The playback check at the end depends on this
  // span.
  EXPECT_EQ(shot->tracks()[0].keys.front().time, frameTime(10, 30));
  EXPECT_EQ(shot->tracks()[0].keys.back().time, frameTime(40, 30));
  EXPECT_TRUE(target->tracks().empty());  // keyed only on its tag
  ASSERT_EQ(target->tags().size(), 1u);
  // A tag can carry tracks of its own, so code looking for animation has to search the tags as
  // well as the object.
  EXPECT_FALSE(target->tags()[0]->tracks().empty());

  const HostObject* area = topLevelNamed(*document, "Area light");
  EXPECT_EQ(area->parameter(90002).GetInt32(), 8);
  // For this parameter and the two below only the type is fixed. Their values may be tuned in the
  // sample, but a number that loses its decimal point would change type and show up here.
  EXPECT_EQ(area->parameter(100010).GetType(), GeDataType::Int32);
  EXPECT_EQ(topLevelNamed(*document, "Corona light")->parameter(6127).GetType(), GeDataType::Float);
  EXPECT_EQ(topLevelNamed(*document, "Redshift light")->parameter(11000).GetType(), GeDataType::Vector);
  const HostObject* lamp = topLevelNamed(*document, "Lamp & shade");
  // The ampersand in the name has to come through the loader unchanged, or the lookup would find
  // nothing.
  EXPECT_EQ(topLevelNamed(*document, "Lamp copy")->parameter(instanceLink).GetLink().target, lamp);
  const HostObject* cache = topLevelNamed(*document, "Light cloner")->cache();
  ASSERT_TRUE(cache);
  int cachedLights = 0;
  for (const HostObject* clone = cache->firstChild(); clone; clone = clone->next()) {
    // The bool counts as 0 or 1, so the sum is the number of lights among the direct children of
    // the cache.
    cachedLights += clone->isOfType(objectLight);
  }
  EXPECT_EQ(cachedLights, 2);

  // Played to frame 25 and back, the shot camera moves and returns.
  const HostMatrix still = shot->localMatrix();
  // Frame 25 lies midway between the first track's keys at 10 and 40, so the camera has to be away
  // from its resting place. Setting the time alone is not enough; evaluate() is the step that
  // applies the tracks. `still` is a copy, so it keeps the old matrix through this.
  document->setTime(frameTime(25, 30));
  document->evaluate();
  EXPECT_NE(shot->localMatrix(), still);
  // Frame 0 lies before the first key. The matrix must come back exactly, with no tolerance, so
  // playing a scene and rewinding it leaves no drift in the object.
  document->setTime(frameTime(0, 30));
  document->evaluate();
  EXPECT_EQ(shot->localMatrix(), still);
}

// These faults are found before the content matters, so the messages carry the full path of the
// file and not a place inside it.
TEST(LoadSceneFile, RefusesMissingFilesAndUnknownSuffixes) {
  zv::test::TempDir folder;
  // This path is only composed and no file is created there. Its suffix is a known one, so the
  // missing file is the only fault.
  const std::string missing = folder / "missing.json";
  EXPECT_EQ(messageOf(missing), missing + ": no such file");
  // The content is valid JSON, but the suffix alone decides which loader is used, and .txt has
  // none. The message has to list the suffixes that would work.
  const std::string notes = folder.write("notes.txt", "{}");
  const std::string message = messageOf(notes);
  EXPECT_NE(message.find(notes), std::string::npos) << message;
  EXPECT_NE(message.find(".json, .obj, .gltf, .glb, .fbx, .dae"), std::string::npos) << message;
  // A folder with a supported suffix passes a test for existence, so it needs an answer of its own
  // before anything tries to read it.
  std::filesystem::create_directory(folder / "folder.json");
  EXPECT_EQ(messageOf(folder / "folder.json"), folder / "folder.json" + ": not a file");
}

}  // namespace
}  // namespace cinema
