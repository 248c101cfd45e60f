// The view every opened document gets: a view the scene file gives with its camera is kept;
// otherwise the editor camera looks at the whole scene from the front right, above.
#include <gtest/gtest.h>

#include <string>

#include "host_camera.h"
#include "scene_file.h"

#include "assimp_fixture.h"
#include "scene_json_fixture.h"

namespace cinema {
namespace {

using assimp_fixture::expectNear;

// Heading 30 degrees, pitch -20 degrees, worked out by hand: the camera's view axis is
// (-cos 20° sin 30°, -sin 20°, cos 20° cos 30°), its up axis (-sin 20° sin 30°, cos 20°,
// sin 20° cos 30°).
const Vec3 viewAxis{-0.4698463104, -0.3420201433, 0.8137976813};
const Vec3 upAxis{-0.1710100717, 0.9396926208, 0.2961981327};

// The document looks through its editor camera, a host camera at `position` along the default
// direction.
void expectEditorView(const BaseDocument& document, const Vec3& position, const std::string& what) {
  ASSERT_TRUE(document.activeView()) << what;
  const HostObject* camera = document.activeView()->camera;
  ASSERT_NE(camera, nullptr) << what;
  EXPECT_EQ(camera, document.editorCamera()) << what;
  EXPECT_TRUE(camera->isOfType(objectCamera)) << what;
  const HostMatrix matrix = camera->globalMatrix();
  expectNear(matrix.off, position, what + ": position", 1e-6);
  expectNear(matrix.z, viewAxis, what + ": view axis", 1e-9);
  expectNear(matrix.y, upAxis, what + ": up axis", 1e-9);
}

class EditorView : public scene_json_fixture::JsonScene {};

// The distance fits the sphere around the box into the 53.13-degree lens: √5 times its radius.
TEST_F(EditorView, JsonSceneWithoutCameraIsFramedWholeFromTheDefaultDirection) {
  struct Case {
    const char* what;
    std::string document;  // the "document" member
    std::string objects;
    Vec3 position;
    uint32_t displayFilter;
  };
  // Points spanning (-3, 0, -4) to (3, 0, 4), moved by 10 along x: centre (10, 0, 0), radius 5.
  const std::string triangle = R"([{"type": "polygon", "matrix": {"pos": [10, 0, 0]},
      "points": [[-3, 0, -4], [3, 0, 4], [0, 0, 0]], "polygons": [[0, 1, 2]]}])";
  // Without points, the objects' positions make the box: (-2, 1, 0) to (2, 1, 0), radius 2.
  const std::string nulls = R"([{"type": "null", "matrix": {"pos": [-2, 1, 0]}},
      {"type": "null", "children": [{"type": "light", "matrix": {"pos": [2, 0, 0]}}], "matrix": {"pos": [0, 1, 0]}}])";
  const Case cases[] = {
      {"no view", "{}", triangle, {15.2530414451, 3.8239014508, -9.0985346771}, 0},
      {"a null view", R"({"view": null})", triangle, {15.2530414451, 3.8239014508, -9.0985346771}, 0},
      {"a view without camera", R"({"view": {"displayFilter": 6}})", triangle, {15.2530414451, 3.8239014508, -9.0985346771}, 6},
      {"objects without points", "{}", nulls, {2.1012165780, 2.5295605803, -3.6394138709}, 0},
      // Nothing to frame: radius 100 around the origin.
      {"an empty scene", "{}", "[]", {105.0608289016, 76.4780290150, -181.9706935429}, 0},
  };
  for (const Case& c : cases) {
    const auto document = load(R"({"format": "zv-scene/1", "document": )" + c.document + R"(, "objects": )" + c.objects + "}");
    expectEditorView(*document, c.position, c.what);
    EXPECT_EQ(document->activeView()->displayFilter, c.displayFilter) << c.what;
  }
}

TEST_F(EditorView, JsonViewThroughItsOwnCameraIsKept) {
  const auto inline_ = load(R"({"format": "zv-scene/1", "document": {"view": {"displayFilter": 2,
      "camera": {"type": "camera", "matrix": {"pos": [0, 2, -8]}}}}})");
  ASSERT_TRUE(inline_->activeView());
  EXPECT_EQ(inline_->activeView()->camera, inline_->editorCamera());
  EXPECT_EQ(inline_->editorCamera()->localMatrix(), (HostMatrix{.off = {0, 2, -8}}));
  EXPECT_EQ(inline_->activeView()->displayFilter, 2u);

  const auto linked = load(R"({"format": "zv-scene/1", "document": {"view": {"camera": "shot"}},
      "objects": [{"ref": "shot", "type": "camera", "matrix": {"pos": [1, 2, 3]}}]})");
  ASSERT_TRUE(linked->activeView());
  EXPECT_EQ(linked->activeView()->camera, linked->firstObject());
  EXPECT_FALSE(linked->editorCamera());
}

// The cubes of these files span -0.5 to 0.5 on every axis (the glTF node's turn keeps that):
// radius √3 / 2 around the origin.
TEST_F(EditorView, ImportedModelsAreFramedWhole) {
  if (!std::filesystem::is_directory(assimp_fixture::modelFolder)) {
    GTEST_SKIP() << "the assimp-testmodels package is not installed (" << assimp_fixture::modelFolder << ")";
  }
  for (const char* file : {"OBJ/box.obj", "glTF2/BoxTextured-glTF/BoxTextured.gltf"}) {
    const auto document = loadSceneFile(assimp_fixture::modelFolder / file);
    expectEditorView(*document, {0.9098534677, 0.6623191596, -1.5759124335}, file);
  }
}

}  // namespace
}  // namespace cinema
