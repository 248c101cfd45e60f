// A user's own model file without normals, synced by zv-host: the import gives each polygon object
// the host's phong tag, so the renderer receives the host's smooth normals at its default angle
// (80 degrees), not the zeros of an object with neither a normal nor a phong tag.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host_run.h"

namespace {

using namespace zv::test::host_run;
using Vector = std::array<double, 3>;

const std::filesystem::path models = "/usr/share/assimp/models";

struct Corner {
  Vector position, normal;
};

double length(const Vector& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Vector vectorAt(const nlohmann::json& values, size_t vertex) {
  return {values.at(3 * vertex).get<double>(), values.at(3 * vertex + 1).get<double>(),
          values.at(3 * vertex + 2).get<double>()};
}

// The triangle corners of the document's meshes on the raw channel (sync mode 0), three per
// triangle; the engine's placeholder triangle aside.
std::vector<Corner> rawChannelCorners(const nlohmann::json& record) {
  std::vector<Corner> corners;
  for (const auto& mesh : record.at("syncs").at(0).at("meshes")) {
    if (mesh.at("name") == "@g@m@zv_") continue;
    for (const auto& index : mesh.at("indices")) {
      const auto vertex = index.get<size_t>();
      corners.push_back({vectorAt(mesh.at("positions"), vertex), vectorAt(mesh.at("normals"), vertex)});
    }
  }
  return corners;
}

// The outward normal of a face of a box about the origin: the one axis along which the
// triangle's three corners share their coordinate, signed as that coordinate.
Vector outwardAxis(const Corner* triangle) {
  Vector axis{};
  for (size_t k = 0; k < 3; ++k) {
    const double shared = triangle[0].position[k];
    const bool same = std::abs(triangle[1].position[k] - shared) < 1e-6 && std::abs(triangle[2].position[k] - shared) < 1e-6;
    if (same) axis[k] = shared > 0 ? 1 : -1;
  }
  return axis;
}

void expectNormal(const Vector& actual, const Vector& expected, const std::string& where) {
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-6) << where << ", component " << k;
}

// The 36 corners of box.obj's triangles: each corner has its face's outward normal, and the six
// faces have two triangles each.
void expectFaceNormalsOfTheBox(const std::vector<Corner>& box) {
  ASSERT_EQ(box.size(), 36u) << "six quads of two triangles";
  std::map<Vector, int> faces;
  for (size_t t = 0; t < box.size(); t += 3) {
    const Vector outward = outwardAxis(&box[t]);
    ASSERT_EQ(length(outward), 1) << "triangle " << t / 3 << " lies in one face";
    ++faces[outward];
    for (size_t i = t; i < t + 3; ++i) expectNormal(box[i].normal, outward, "box corner " + std::to_string(i));
  }
  EXPECT_EQ(faces, (std::map<Vector, int>{{{-1, 0, 0}, 2}, {{1, 0, 0}, 2}, {{0, -1, 0}, 2},
                                          {{0, 1, 0}, 2}, {{0, 0, -1}, 2}, {{0, 0, 1}, 2}}));
}

nlohmann::json syncedRecord(const std::filesystem::path& file, const std::optional<std::string>& mode,
                            nlohmann::json* sceneRecord = nullptr) {
  zv::test::TempDir dir;
  RendererForMode renderer(dir, mode, "{}");  // meshes recorded in full
  const auto result = runHost({"sync", file});
  EXPECT_EQ(result.exitCode, 0) << file << "\n" << result.output;
  if (sceneRecord) *sceneRecord = renderer.sceneRecord();
  return zv::sim::readRecord(renderer.recordPath).value();
}

// box.obj: a cube from -0.5 to 0.5 whose faces meet at 90 degrees, over the 80 of the phong
// tag, so each face keeps its own normal: the renderer gets, in its axes (z, x, y) of the host's,
// the six directions of the faces, six corners (two triangles) each. The planes of
// TextureTransformTest.gltf lie in z = 0 of their nodes, which only move and scale them, wound
// counter-clockwise seen from +z: every normal is +z, the renderer's x.
TEST(HostModelFile, AFileWithoutNormalsReachesTheRawChannelWithThePhongTagsNormals) {
  if (!std::filesystem::exists(models)) GTEST_SKIP() << "the assimp-testmodels package is not installed";

  expectFaceNormalsOfTheBox(rawChannelCorners(syncedRecord(models / "OBJ/box.obj", std::nullopt)));

  const std::vector<Corner> planes =
      rawChannelCorners(syncedRecord(models / "glTF2/textureTransform/TextureTransformTest.gltf", std::nullopt));
  ASSERT_EQ(planes.size(), 72u) << "twelve squares of two triangles";
  for (size_t i = 0; i < planes.size(); ++i) expectNormal(planes[i].normal, {1, 0, 0}, "plane corner " + std::to_string(i));
}

// The points of a triangle soup, each three one triangle, with their normals.
std::vector<Corner> soupCorners(const nlohmann::json& mesh) {
  std::vector<Corner> corners;
  for (size_t point = 0; point < mesh.at("points").get<size_t>(); ++point)
    corners.push_back({vectorAt(mesh.at("positions"), point), vectorAt(mesh.at("normals"), point)});
  return corners;
}

// Sync mode 1 sends the same import to the scene server: the box arrives as one mesh, a triangle
// soup of 36 points, beside the one-triangle mesh of each material, each corner with its face's
// outward normal, and nothing goes to the raw channel.
TEST(HostModelFile, AFileWithoutNormalsReachesTheSceneServerInSyncModeOne) {
  if (!std::filesystem::exists(models)) GTEST_SKIP() << "the assimp-testmodels package is not installed";
  nlohmann::json scene;
  const nlohmann::json record = syncedRecord(models / "OBJ/box.obj", "1", &scene);

  EXPECT_TRUE(record["syncs"].empty()) << record.dump();
  std::vector<nlohmann::json> meshes;
  for (const auto& set : scene.at("sets"))
    for (const auto& entity : set.at("entities"))
      if (entity.at("kind") == "mesh" && !entity.at("path").get<std::string>().ends_with("_mtlCache"))
        meshes.push_back(entity);
  ASSERT_EQ(meshes.size(), 1u) << scene.dump();
  EXPECT_EQ(meshes[0].at("points"), 36);
  EXPECT_EQ(meshes[0].at("indices"), 36);
  expectFaceNormalsOfTheBox(soupCorners(meshes[0]));
}

}  // namespace
