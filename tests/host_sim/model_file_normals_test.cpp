// A user's own model file without normals, synced by zv-host: the import gives each polygon object
// the host's phong tag, so the renderer receives the host's smooth normals at its default angle
// (80 degrees), not the zeros of an object with neither a normal nor a phong tag; a glTF file's
// phong tag shades flat, as that format asks. Normals no shading can use (zero, not finite) are
// left to the phong tag, and those of another length than 1 arrive scaled to it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "gltf_file.h"
#include "host_run.h"

namespace {

using namespace zv::test::host_run;
using Vector = std::array<double, 3>;

const std::filesystem::path models = "/usr/share/assimp/models";

struct Corner {
  Vector position, normal;
};

double length(const Vector& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
bool near(const Vector& a, const Vector& b) {
  return std::abs(a[0] - b[0]) < 1e-6 && std::abs(a[1] - b[1]) < 1e-6 && std::abs(a[2] - b[2]) < 1e-6;
}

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

// The meshes the scene server received for the document's objects (the material caches' aside).
std::vector<nlohmann::json> objectMeshes(const nlohmann::json& scene) {
  std::vector<nlohmann::json> meshes;
  for (const auto& set : scene.at("sets"))
    for (const auto& entity : set.at("entities"))
      if (entity.at("kind") == "mesh" && !entity.at("path").get<std::string>().ends_with("_mtlCache"))
        meshes.push_back(entity);
  return meshes;
}

// The corners of a file's triangles as the renderer receives them in sync mode 0 (no mode given)
// or 1, three a triangle, in the file's own axes: the raw channel's (x, y, z) are the host's
// (z, x, y); the scene server keeps the host's. Imported files have no unit: no scale.
std::vector<Corner> syncedCorners(const std::filesystem::path& file, const std::optional<std::string>& mode) {
  if (!mode) {
    std::vector<Corner> corners = rawChannelCorners(syncedRecord(file, mode));
    const auto fileAxes = [](const Vector& v) { return Vector{v[1], v[2], v[0]}; };
    for (Corner& corner : corners) corner = {fileAxes(corner.position), fileAxes(corner.normal)};
    return corners;
  }
  nlohmann::json scene;
  syncedRecord(file, mode, &scene);
  std::vector<Corner> corners;
  for (const nlohmann::json& mesh : objectMeshes(scene)) {
    EXPECT_EQ(mesh.at("points"), mesh.at("indices")) << "a triangle soup";
    const std::vector<Corner> soup = soupCorners(mesh);
    corners.insert(corners.end(), soup.begin(), soup.end());
  }
  return corners;
}

const std::optional<std::string> syncModes[] = {std::nullopt, "1"};
std::string modeName(const std::optional<std::string>& mode) { return "sync mode " + mode.value_or("0"); }

// Sync mode 1 sends the same import to the scene server: the box arrives as one mesh, a triangle
// soup of 36 points, beside the one-triangle mesh of each material, each corner with its face's
// outward normal, and nothing goes to the raw channel.
TEST(HostModelFile, AFileWithoutNormalsReachesTheSceneServerInSyncModeOne) {
  if (!std::filesystem::exists(models)) GTEST_SKIP() << "the assimp-testmodels package is not installed";
  nlohmann::json scene;
  const nlohmann::json record = syncedRecord(models / "OBJ/box.obj", "1", &scene);

  EXPECT_TRUE(record["syncs"].empty()) << record.dump();
  const std::vector<nlohmann::json> meshes = objectMeshes(scene);
  ASSERT_EQ(meshes.size(), 1u) << scene.dump();
  EXPECT_EQ(meshes[0].at("points"), 36);
  EXPECT_EQ(meshes[0].at("indices"), 36);
  expectFaceNormalsOfTheBox(soupCorners(meshes[0]));
}

// A square pyramid without normals in a glTF file: base corners (±1, 0, ±1), apex (0, 1, 0), no
// base. Neighbouring sides meet at 60 degrees, which the 80-degree smoothing of an OBJ file would
// blend; glTF shades it flat, so every corner of a side has that side's normal.
TEST(HostModelFile, AGltfFileWithoutNormalsIsShadedFlat) {
  zv::test::TempDir dir;
  const std::string file = zv::test::writeGltf(dir, "pyramid.gltf",
                                               {{{{-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {0, 1, 0}},
                                                 {},
                                                 {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4}}});
  const double h = std::sqrt(0.5);
  struct Side {
    Vector cornerSum;  // of the side's three corners: it names the side
    Vector normal;
  };
  const Side sides[] = {
      {{0, 1, 2}, {0, h, h}}, {{2, 1, 0}, {h, h, 0}}, {{0, 1, -2}, {0, h, -h}}, {{-2, 1, 0}, {-h, h, 0}}};
  for (const auto& mode : syncModes) {
    SCOPED_TRACE(modeName(mode));
    const std::vector<Corner> corners = syncedCorners(file, mode);
    ASSERT_EQ(corners.size(), 12u);
    std::map<Vector, int> seen;
    for (size_t t = 0; t < 12; t += 3) {
      Vector sum{};
      for (size_t i = t; i < t + 3; ++i)
        for (size_t k = 0; k < 3; ++k) sum[k] += corners[i].position[k];
      const Side* side = nullptr;
      for (const Side& candidate : sides) {
        if (near(candidate.cornerSum, sum)) side = &candidate;
      }
      ASSERT_NE(side, nullptr) << "triangle " << t / 3 << " is no side of the pyramid";
      ++seen[side->cornerSum];
      for (size_t i = t; i < t + 3; ++i) expectNormal(corners[i].normal, side->normal, "corner " + std::to_string(i));
    }
    EXPECT_EQ(seen.size(), 4u);
  }
}

// A box from -1 to 1 whose edge between the top (y = 1) and the front (z = 1) is bevelled by a
// face of normal (0, 1, 1)/√2 from y = 0.5 on the front to z = 0.5 on the top; the sides are
// pentagons. The bevel meets the top and the front at 45 degrees, within the phong tag's 80, and
// shares its points with them: at its upper edge, the corners of the top and the bevel both get
// the mean of their normals, (0, cos 22.5°, sin 22.5°); at its lower edge, those of the front and
// the bevel (0, sin 22.5°, cos 22.5°). Every other meeting is at 90 degrees: each other corner
// keeps its face's normal. Without the shared points each corner would have its face's normal.
TEST(HostModelFile, CornersOfFacesMeetingWithinThePhongAngleGetTheMeanNormal) {
  const std::vector<Vector> points = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1},  {-1, 1, -1},  {-1, -1, 1},
                                      {1, -1, 1},   {1, 0.5, 1}, {-1, 0.5, 1}, {1, 1, 0.5}, {-1, 1, 0.5}};
  const double c = 0.92387953251128674, s = 0.38268343236508978;  // cos and sin of 22.5 degrees
  const Vector back{0, 0, -1}, bottom{0, -1, 0}, front{0, 0, 1}, top{0, 1, 0}, right{1, 0, 0}, left{-1, 0, 0};
  const Vector upper{0, c, s}, lower{0, s, c};
  struct Face {
    std::vector<int> corners;     // the OBJ's point numbers, counter-clockwise seen from outside
    std::vector<Vector> normals;  // at each of them
  };
  const std::vector<Face> faces = {
      {{1, 4, 3, 2}, {back, back, back, back}},
      {{1, 2, 6, 5}, {bottom, bottom, bottom, bottom}},
      {{5, 6, 7, 8}, {front, front, lower, lower}},
      {{8, 7, 9, 10}, {lower, lower, upper, upper}},
      {{10, 9, 3, 4}, {upper, upper, top, top}},
      {{2, 3, 9, 7, 6}, {right, right, right, right, right}},
      {{1, 5, 8, 10, 4}, {left, left, left, left, left}},
  };
  std::string obj = "o bevelled\n";
  for (const Vector& p : points) {
    obj += "v " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
  }
  for (const Face& face : faces) {
    obj += "f";
    for (int corner : face.corners) obj += " " + std::to_string(corner);
    obj += "\n";
  }
  zv::test::TempDir dir;
  const std::string file = dir.write("bevelled.obj", obj);

  // The normal the face holding the whole triangle gives the corner at `position`.
  const auto expected = [&](const Corner* triangle, const Vector& position) -> std::optional<Vector> {
    for (const Face& face : faces) {
      const auto cornerAt = [&](const Vector& p) {
        for (size_t k = 0; k < face.corners.size(); ++k)
          if (near(points[face.corners[k] - 1], p)) return std::optional<size_t>(k);
        return std::optional<size_t>();
      };
      if (cornerAt(triangle[0].position) && cornerAt(triangle[1].position) && cornerAt(triangle[2].position))
        return face.normals[*cornerAt(position)];
    }
    return std::nullopt;
  };
  for (const auto& mode : syncModes) {
    SCOPED_TRACE(modeName(mode));
    const std::vector<Corner> corners = syncedCorners(file, mode);
    ASSERT_EQ(corners.size(), 3u * (5 * 2 + 2 * 3)) << "five quads, and two pentagons of three triangles";
    for (size_t i = 0; i < corners.size(); ++i) {
      const std::optional<Vector> normal = expected(&corners[i - i % 3], corners[i].position);
      ASSERT_TRUE(normal) << "triangle " << i / 3 << " lies in no face";
      expectNormal(corners[i].normal, *normal, "corner " + std::to_string(i));
    }
  }
}

// The glTF file that once shaded black: two squares in z = 0 wound counter-clockwise seen from +z,
// the first (x 0 to 1) with four zero normals, the second (x 2 to 3) with four of length 0.1.
// The first is shaded as a glTF mesh without normals, flat: +z; the second gets its normals at
// unit length (which the plug-in's extraction would also give it, as it turns them into the
// world's axes).
TEST(HostModelFile, ZeroNormalsAreLeftToThePhongTagAndShortOnesScaled) {
  zv::test::TempDir dir;
  const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
  const std::array<float, 3> tenth{0, 0.06f, 0.08f};
  const std::string file = zv::test::writeGltf(
      dir, "squares.gltf",
      {{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, indices},
       {{{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}}, {tenth, tenth, tenth, tenth}, indices}});
  for (const auto& mode : syncModes) {
    SCOPED_TRACE(modeName(mode));
    const std::vector<Corner> corners = syncedCorners(file, mode);
    ASSERT_EQ(corners.size(), 12u);
    int second = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
      const bool isSecond = corners[i].position[0] > 1.5;
      second += isSecond;
      expectNormal(corners[i].normal, isSecond ? Vector{0, 0.6, 0.8} : Vector{0, 0, 1}, "corner " + std::to_string(i));
    }
    EXPECT_EQ(second, 6);
  }
}

}  // namespace
