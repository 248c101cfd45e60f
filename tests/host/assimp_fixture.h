// Helpers shared by the assimp import tests: the sample model folder, tree walks, the checks every
// imported document must pass, and builders of small Collada files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host_camera.h"
#include "host_material.h"
#include "host_utf8.h"
#include "scene_file.h"

namespace cinema::assimp_fixture {

namespace fs = std::filesystem;

inline const fs::path modelFolder = "/usr/share/assimp/models";
inline constexpr int32_t lightColor = 90000;
inline constexpr int32_t lightBrightness = 90001;
inline constexpr int32_t lightType = 90002;
inline constexpr double pi = std::numbers::pi;

inline std::string nameOf(const HostNode& node) { return utf8Of(node.name()); }

// The objects of the chain starting at `first` and below, depth first, parents before children.
inline void collect(const HostObject* first, std::vector<const HostObject*>& out) {
  for (const HostObject* object = first; object; object = object->next()) {
    out.push_back(object);
    collect(object->firstChild(), out);
  }
}

inline std::vector<const HostObject*> allObjects(const BaseDocument& document) {
  std::vector<const HostObject*> found;
  collect(document.firstObject(), found);
  return found;
}

inline std::vector<const HostObject*> childrenOf(const HostObject& object) {
  std::vector<const HostObject*> children;
  for (const HostObject* child = object.firstChild(); child; child = child->next()) children.push_back(child);
  return children;
}

inline const HostObject* findObject(const BaseDocument& document, const std::string& name) {
  for (const HostObject* object : allObjects(document)) {
    if (nameOf(*object) == name) return object;
  }
  return nullptr;
}

inline const std::vector<CornerVectors>* uvwOf(const HostObject& object) {
  const auto* tag = dynamic_cast<const UvwTag*>(object.findTag(tagUvw));
  return tag ? &tag->corners : nullptr;
}

inline const std::vector<CornerVectors>* normalsOf(const HostObject& object) {
  const auto* tag = dynamic_cast<const NormalTag*>(object.findTag(tagNormals));
  return tag ? &tag->normals : nullptr;
}

// Assimp keeps single floats: about seven digits.
inline void expectNear(const Vec3& actual, const Vec3& expected, const std::string& what, double tolerance = 1e-6) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The phong angle of a file's polygon objects: 0 (flat) for glTF and GLB, whose readers must shade
// a mesh without normals flat, else the host's default.
inline double phongAngleOf(const std::string& file) {
  std::string suffix = fs::path(file).extension().string();
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix == ".gltf" || suffix == ".glb" ? 0.0 : defaultPhongAngle;
}

// What every imported document must hold, whatever the file: enabled objects, polygons inside
// their points, corner tags as long as the polygon list, normals of unit length, one phong tag at
// the file's angle and one unrestricted texture tag per polygon object, linking one of the
// document's materials.
inline void expectWellFormed(const BaseDocument& document, const std::string& file) {
  for (const HostObject* object : allObjects(document)) {
    SCOPED_TRACE(file + ", object " + nameOf(*object));
    EXPECT_EQ(object->parameter(objectEnabled).GetInt32(), 1);
    if (object->isOfType(objectCamera)) {
      EXPECT_EQ(object->parameter(cameraAperture).GetFloat(), 36);
      EXPECT_GT(object->parameter(cameraFocalLength).GetFloat(), 0);
      continue;
    }
    if (object->isOfType(objectLight)) {
      EXPECT_TRUE(std::set<int32_t>({0, 1, 8}).contains(object->parameter(lightType).GetInt32()));
      const Vec3 colour = object->parameter(lightColor).GetVector();
      EXPECT_LE(std::max({colour.x, colour.y, colour.z}), 1);
      EXPECT_GE(std::min({colour.x, colour.y, colour.z}), 0);
      EXPECT_GE(object->parameter(lightBrightness).GetFloat(), 1);
      continue;
    }
    if (!object->isOfType(objectPolygon)) {
      EXPECT_TRUE(object->isOfType(objectNull));
      continue;
    }
    ASSERT_GT(object->polygonCount(), 0);
    for (int32_t i = 0; i < object->polygonCount(); ++i) {
      const Polygon4& p = object->polygons()[i];
      for (int32_t corner : {p.a, p.b, p.c, p.d}) ASSERT_TRUE(corner >= 0 && corner < object->pointCount());
    }
    const size_t polygons = static_cast<size_t>(object->polygonCount());
    if (const auto* uvw = uvwOf(*object)) {
      EXPECT_EQ(uvw->size(), polygons);
    }
    if (const auto* normals = normalsOf(*object)) {
      EXPECT_EQ(normals->size(), polygons);
      for (const CornerVectors& corners : *normals) {
        for (const Vec3& normal : corners) ASSERT_NEAR(length(normal), 1, 1e-3);
      }
    }
    int textures = 0, phongs = 0;
    for (const auto& tag : object->tags()) {
      textures += tag->isOfType(tagTexture);
      phongs += tag->isOfType(tagPhong);
    }
    EXPECT_EQ(textures, 1);
    ASSERT_EQ(phongs, 1);
    EXPECT_EQ(object->findTag(tagPhong)->parameter(phongAngle).GetFloat(), phongAngleOf(file));
    const auto* texture = static_cast<const TextureTag*>(object->findTag(tagTexture));
    EXPECT_TRUE(utf8Of(texture->restriction()).empty());
    const auto& materials = document.materials();
    const auto linked = [&](const auto& material) { return material.get() == texture->material(); };
    EXPECT_TRUE(std::any_of(materials.begin(), materials.end(), linked));
  }
}

// ---- Hand-written Collada ----
// Assimp reads a camera's angle only when the camera has a name; it calls cameras and lights
// after the node that holds them.

// A Collada file holding `libraries` and the visual scene's `nodes`, Y up, in metres.
inline std::string collada(const std::string& libraries, const std::string& nodes) {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit meter="1"/><up_axis>Y_UP</up_axis></asset>
)" + libraries + R"(<library_visual_scenes><visual_scene id="scene">)" + nodes +
         R"(</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
}

// `text` with each placeholder replaced by its value, in order.
inline std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [placeholder, value] : values) {
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  return text;
}

inline std::string cameraLibrary(const std::string& xfov) {
  return fill(R"(<library_cameras><camera id="lens" name="lens"><optics><technique_common><perspective>
<xfov>@xfov</xfov><aspect_ratio>1</aspect_ratio><znear>0.1</znear><zfar>100</zfar>
</perspective></technique_common></optics></camera></library_cameras>
)", {{"@xfov", xfov}});
}

// A light of `kind` (point, spot, directional, ambient) with id and name `id`.
inline std::string light(const std::string& id, const std::string& kind, const std::string& colour) {
  return fill(R"(<light id="@id" name="@id"><technique_common>
<@kind><color>@colour</color></@kind></technique_common></light>
)", {{"@id", id}, {"@kind", kind}, {"@colour", colour}});
}

// An animation of the matrix (sid "transform") of node `node`: `keys` row-major 4x4 `matrices`
// at `times` in seconds, linear in between.
inline std::string matrixAnimation(const std::string& node, int keys, const std::string& times, const std::string& matrices) {
  return fill(R"(<animation id="@node-move">
<source id="@node-t"><float_array id="@node-ta" count="@keys">@times</float_array><technique_common>
<accessor source="#@node-ta" count="@keys"><param name="TIME" type="float"/></accessor></technique_common></source>
<source id="@node-m"><float_array id="@node-ma" count="@floats">@matrices</float_array><technique_common>
<accessor source="#@node-ma" count="@keys" stride="16"><param name="TRANSFORM" type="float4x4"/></accessor>
</technique_common></source>
<sampler id="@node-s"><input semantic="INPUT" source="#@node-t"/><input semantic="OUTPUT" source="#@node-m"/></sampler>
<channel source="#@node-s" target="@node/transform"/></animation>
)", {{"@node", node}, {"@keys", std::to_string(keys)}, {"@floats", std::to_string(16 * keys)},
      {"@times", times}, {"@matrices", matrices}});
}

class AssimpModels : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(modelFolder)) {
      GTEST_SKIP() << "the assimp-testmodels package is not installed (" << modelFolder << ")";
    }
  }
  static fs::path model(const std::string& relative) { return modelFolder / relative; }
};

}  // namespace cinema::assimp_fixture
