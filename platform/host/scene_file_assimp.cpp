// Importing OBJ, glTF/GLB, FBX and Collada files through assimp, as the host opens them.
//
// Assimp hands back a node tree whose nodes refer to meshes by index; each mesh has one
// material, its vertices and faces of any size. The document gets one object per node: a null
// when the node holds no polygon mesh, a polygon object when it holds one, and a null with one
// polygon object per mesh when it holds several. A polygon object carries points, polygons
// (triangles with d == c, quads as they are, larger faces split into triangles), UVW and normals
// per corner when the mesh has usable ones (scaled to unit length), a phong tag, and one
// unrestricted texture tag for the mesh's material. Only the points the polygons use are kept, so
// the vertices of dropped points and lines vanish with them; corners at one position share one
// point, so phong smoothing reaches across the polygons around it. The phong tag is at the host's
// default angle, or at 0 (flat) for glTF and GLB files, whose readers must shade a mesh without
// normals flat.
//
// Each material a mesh uses becomes a standard material (5703): its colour channel on with the
// file's colour, and a bitmap shader (5833) in each channel a texture file of the material fills
// (colour, luminance, bump, alpha, normal; roughness and metalness in a reflectance layer).
//
// A node named after one of the file's cameras or lights gets a camera (5103) or light (5102)
// turned to look along the file's view direction: the node's own object when it holds no mesh,
// else a child of it. The first animation that moves a camera's node becomes position and
// rotation tracks of the object carrying that node's matrix, and sets the document's frame rate
// and time range; other animation is not imported.
//
// Nothing malformed reaches the document: assimp's own validation runs on every file, and
// indices, coordinates, angles and key times are checked again here, where they are copied.
#include "scene_file.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "host_camera.h"
#include "host_material.h"
#include "host_rotation.h"
#include "host_shader.h"
#include "host_utf8.h"
#include "os/ascii_case.h"

namespace cinema {
namespace {

// Standard material parameters: the colour channel's colour ((r, g, b), each 0..1), brightness,
// texture strength and mix mode (0 mix), and the luminance channel's colour and brightness.
constexpr int32_t materialColor = 2100;
constexpr int32_t colorBrightness = 2101;
constexpr int32_t colorTextureStrength = 2102;
constexpr int32_t colorMixMode = 2103;
constexpr int32_t luminanceColor = 2300;
constexpr int32_t luminanceBrightness = 2301;

// A reflectance layer's parameters, as offsets from its base: its distribution, roughness and
// metalness (floats, 0..1) and the shaders that vary them. Distributions 2 to 6 are those whose
// roughness and metalness the conversion reads; 3 stands for them all.
constexpr int32_t layerDistribution = 16;
constexpr int32_t layerRoughness = 32;
constexpr int32_t layerMetalness = 36;
constexpr int32_t layerRoughnessShader = 40;
constexpr int32_t layerMetalnessShader = 44;
constexpr int32_t importedDistribution = 3;

// Light parameters (5102).
constexpr int32_t lightColor = 90000;       // Vec3, each 0..1
constexpr int32_t lightBrightness = 90001;  // float, 1 = the colour as it is
constexpr int32_t lightType = 90002;        // int: 0 point, 1 spot, 8 area
constexpr int32_t lightAreaWidth = 100010;  // float, the file's units
constexpr int32_t lightAreaHeight = 100011;

// The film width of imported cameras (mm); also their focal length when the file gives no angle.
constexpr double filmWidth = 36;

// Animations that give no rate count ticks of 1/25 s (as assimp's own viewer takes them), and
// documents play at 30 frames a second unless the file keeps a rate.
constexpr double defaultTicksPerSecond = 25;
constexpr int32_t defaultFrameRate = 30;

// A file's normal whose length is within this of 1 is kept as written; others are scaled to 1.
// Normals written with five or more digits stay exact, and a shade differs by less than this.
constexpr double unitLengthTolerance = 1e-3;

// Faces larger than this are fanned: ear clipping costs up to the cube of the corner count.
constexpr unsigned maxClippedCorners = 512;

// Vertex ids of one polygon's corners a, b, c, d in the assimp mesh; a triangle repeats c.
using Corners = std::array<unsigned, 4>;

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what) {
  throw SceneFileError(path.string() + ": " + what);
}

Vec3 vectorOf(const aiVector3D& v) { return {v.x, v.y, v.z}; }

bool isFinite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool isFinite(const HostMatrix& m) {
  return isFinite(m.off) && isFinite(m.x) && isFinite(m.y) && isFinite(m.z);
}

// Assimp matrices are row-major with the translation in the fourth column: the host's axes are
// the first three columns.
HostMatrix matrixOf(const aiMatrix4x4& m) {
  return {{m.a4, m.b4, m.c4}, {m.a1, m.b1, m.c1}, {m.a2, m.b2, m.c2}, {m.a3, m.b3, m.c3}};
}

std::string textOf(const aiString& text) { return std::string(text.C_Str(), text.length); }

Vec3 normalized(const Vec3& v) { return v * (1 / length(v)); }
double component(const Vec3& v, size_t i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// The normal scaled to unit length when its length is off; none when it is zero or not finite,
// which no shading can use.
std::optional<Vec3> unitNormal(const aiVector3D& normal) {
  const Vec3 v = vectorOf(normal);
  const double size = length(v);
  if (!(size > 0) || !std::isfinite(size)) return std::nullopt;
  return std::abs(size - 1) <= unitLengthTolerance ? v : v * (1 / size);
}

// The phong angle of the file's polygon objects. The glTF format has a reader compute flat
// normals for a mesh without them; elsewhere the host's importers give the default angle.
double phongAngleFor(const std::filesystem::path& path) {
  const std::string suffix = path.extension().string();
  const bool gltf = zv::os::equalIgnoringAsciiCase(suffix, ".gltf") || zv::os::equalIgnoringAsciiCase(suffix, ".glb");
  return gltf ? 0.0 : defaultPhongAngle;
}

// Finite and not zero: assimp's quaternions need not have unit length.
bool isRotation(const aiQuaternion& q) {
  const double size = double{q.w} * q.w + double{q.x} * q.x + double{q.y} * q.y + double{q.z} * q.z;
  return size > 0 && std::isfinite(size);
}

// ---- Views and time ----

// The turn that points the host's view (along +Z, +Y up) along `forward` with `up` above it.
// x = y × z, as in every RotY(H)·RotX(P)·RotZ(B) of host_rotation.h: the turn is a rotation (the
// other sign would mirror), so matrixToHpb gives it back and rotation tracks agree with the
// matrix. The file's frame stays as it is, as for meshes. A missing forward is assimp's -Z; a
// missing up, or one along forward, becomes +Y (+Z for a view that looks nearly straight up or
// down).
HostMatrix viewTurn(Vec3 forward, Vec3 up) {
  if (!(length(forward) > 0)) forward = {0, 0, -1};
  const Vec3 z = normalized(forward);
  Vec3 y = up - z * dot(up, z);
  if (!(length(y) > 1e-6 * length(up))) {
    up = std::abs(z.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
    y = up - z * dot(up, z);
  }
  y = normalized(y);
  return {{}, cross(y, z), y, z};
}

// The focal length (mm) that shows the horizontal angle `fov` (radians, 0 < fov < pi) on the film.
double focalForAngle(double fov) { return 0.5 * filmWidth / std::tan(0.5 * fov); }

// Assimp's 3x3 matrices are row-major: the axes are the columns.
HostMatrix rotationOf(aiQuaternion q) {
  q.Normalize();
  const aiMatrix3x3 m = q.GetMatrix();
  return {{}, {m.a1, m.b1, m.c1}, {m.a2, m.b2, m.c2}, {m.a3, m.b3, m.c3}};
}

// `angle` moved by whole turns to within half a turn of `previous`: matrixToHpb answers in
// -pi..pi, and linear interpolation must take the short way round from key to key.
double nearestTurn(double angle, double previous) {
  const double turn = 2 * std::numbers::pi;
  return angle - turn * std::round((angle - previous) / turn);
}

// The file's frame rate, rounded, where it keeps one: FBX's time mode, which assimp hands on as
// the "FrameRate" metadata (14 being a custom rate). Assimp's ticks are no frames (glTF and
// Collada count milliseconds), so they do not say.
int32_t frameRateOf(const aiScene& scene) {
  static constexpr std::array<double, 14> modes = {defaultFrameRate, 120, 100, 60, 50, 48, 30, 30,
                                                   29.97, 29.97, 25, 24, 1000, 23.976};
  int32_t mode = 0;
  float custom = 0;
  if (!scene.mMetaData || !scene.mMetaData->Get("FrameRate", mode)) return defaultFrameRate;
  if (mode == 14 && scene.mMetaData->Get("CustomFrameRate", custom) && custom >= 1 && custom <= 1000) {
    return static_cast<int32_t>(std::lround(custom));
  }
  if (mode < 0 || mode >= static_cast<int32_t>(modes.size())) return defaultFrameRate;
  return static_cast<int32_t>(std::lround(modes[static_cast<size_t>(mode)]));
}

// ---- Splitting large faces ----

struct Point2 {
  double u, v;
  bool operator==(const Point2&) const = default;
};

// Twice the signed area of the triangle a, b, c: positive when it turns counter-clockwise.
double turn(Point2 a, Point2 b, Point2 c) {
  return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

// The face's corners projected onto the coordinate plane its normal (Newell's) leans on most;
// empty when the face has no area to speak of.
std::vector<Point2> projectFace(const aiMesh& mesh, const aiFace& face) {
  double nx = 0, ny = 0, nz = 0;
  for (unsigned i = 0; i < face.mNumIndices; ++i) {
    const Vec3 p = vectorOf(mesh.mVertices[face.mIndices[i]]);
    const Vec3 q = vectorOf(mesh.mVertices[face.mIndices[(i + 1) % face.mNumIndices]]);
    nx += (p.y - q.y) * (p.z + q.z);
    ny += (p.z - q.z) * (p.x + q.x);
    nz += (p.x - q.x) * (p.y + q.y);
  }
  nx = std::abs(nx), ny = std::abs(ny), nz = std::abs(nz);
  if (!(nx + ny + nz > 0)) return {};
  std::vector<Point2> projected;
  for (unsigned i = 0; i < face.mNumIndices; ++i) {
    const Vec3 p = vectorOf(mesh.mVertices[face.mIndices[i]]);
    if (nz >= nx && nz >= ny) projected.push_back({p.x, p.y});
    else if (ny >= nx) projected.push_back({p.z, p.x});
    else projected.push_back({p.y, p.z});
  }
  return projected;
}

// Whether the corner `at` of the remaining outline cuts off a triangle that lies inside the
// face: it turns the face's way and no other remaining corner lies in it. Corners at the same
// place as the triangle's own do not count: a face with a hole reaches it by a bridge whose
// ends appear twice in the outline.
bool isEar(const std::vector<Point2>& points, const std::vector<unsigned>& left, size_t at, double way) {
  const size_t count = left.size();
  const Point2 a = points[left[(at + count - 1) % count]];
  const Point2 b = points[left[at]];
  const Point2 c = points[left[(at + 1) % count]];
  if (way * turn(a, b, c) <= 0) return false;
  for (const unsigned k : left) {
    const Point2 p = points[k];
    if (p == a || p == b || p == c) continue;
    if (way * turn(a, b, p) >= 0 && way * turn(b, c, p) >= 0 && way * turn(c, a, p) >= 0) return false;
  }
  return true;
}

// Triangles of a face with five or more corners, in the face's winding. Ear clipping keeps the
// outline of concave faces, which a fan would spill over; faces with no area, no ear left
// (self-intersecting) or too many corners fall back to a fan.
void splitFace(const aiMesh& mesh, const aiFace& face, std::vector<Corners>& out) {
  const unsigned* v = face.mIndices;
  const auto emit = [&](unsigned a, unsigned b, unsigned c) { out.push_back({v[a], v[b], v[c], v[c]}); };
  const std::vector<Point2> points =
      face.mNumIndices <= maxClippedCorners ? projectFace(mesh, face) : std::vector<Point2>{};
  std::vector<unsigned> left(face.mNumIndices);
  for (unsigned i = 0; i < face.mNumIndices; ++i) left[i] = i;

  double area = 0;
  for (size_t i = 0; i < points.size(); ++i) area += turn({0, 0}, points[i], points[(i + 1) % points.size()]);
  const double way = area > 0 ? 1.0 : -1.0;
  size_t at = 0, misses = 0;
  while (area != 0 && left.size() > 3 && misses < left.size()) {
    if (isEar(points, left, at, way)) {
      emit(left[(at + left.size() - 1) % left.size()], left[at], left[(at + 1) % left.size()]);
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
      at %= left.size();
      misses = 0;
    } else {
      at = (at + 1) % left.size();
      ++misses;
    }
  }
  for (size_t i = 1; i + 1 < left.size(); ++i) emit(left[0], left[i], left[i + 1]);
}

// ---- Materials ----

// The colour `key` clamped to 0..1 (components that are not finite read 0); none when the file
// gives none.
std::optional<Vec3> colourOf(const aiMaterial& source, const char* key, unsigned type, unsigned index) {
  aiColor4D colour;
  if (source.Get(key, type, index, colour) != AI_SUCCESS) return std::nullopt;
  const auto unit = [](float v) { return std::isfinite(v) ? std::clamp(double{v}, 0.0, 1.0) : 0.0; };
  return Vec3{unit(colour.r), unit(colour.g), unit(colour.b)};
}

// The float `key` clamped to 0..1; `otherwise` when the file gives none, or none that is finite.
double unitFloatOf(const aiMaterial& source, const char* key, unsigned type, unsigned index, double otherwise) {
  float value = 0;
  if (source.Get(key, type, index, value) != AI_SUCCESS || !std::isfinite(value)) return otherwise;
  return std::clamp(double{value}, 0.0, 1.0);
}

bool isWindowsAbsolute(const std::string& name) {
  const bool drive = name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
                     (name[2] == '\\' || name[2] == '/');
  return drive || name.starts_with("\\\\");
}

// A texture's file as the host keeps it: a relative name joined to the model's folder, its '\'
// read as '/' (files made on Windows carry them); an absolute name as it is, a Windows one too,
// which the host's texture search still finds by its bare name.
Filename textureFileName(std::string name, const std::filesystem::path& folder) {
  if (isWindowsAbsolute(name)) return Filename(stringOf(name));
  std::replace(name.begin(), name.end(), '\\', '/');
  const std::filesystem::path given(name);
  return Filename(stringOf(given.is_absolute() ? name : (folder / given).lexically_normal().string()));
}

// The file of the first texture of `types` (in that order) the material names. A texture
// embedded in the file ("*0", "*1" ...) has no file the host could load, so it is passed over.
std::optional<Filename> textureOf(const aiMaterial& source, const std::vector<aiTextureType>& types,
                                  const std::filesystem::path& folder) {
  for (const aiTextureType type : types) {
    aiString file;
    if (source.GetTexture(type, 0, &file) != AI_SUCCESS) continue;
    const std::string name = textOf(file);
    if (!name.empty() && !name.starts_with('*')) return textureFileName(name, folder);
  }
  return std::nullopt;
}

// A bitmap shader (5833) showing `file`.
std::unique_ptr<HostShader> bitmapShader(const Filename& file) {
  auto shader = std::make_unique<HostShader>(shaderBitmap);
  shader->setParameter(bitmapFile, GeData(file));
  return shader;
}

void setChannelTexture(HostMaterial& material, int32_t channel, const Filename& file) {
  material.setChannelShader(channel, material.addShader(bitmapShader(file)));
  material.setChannelState(channel, true);
}

// The colour channel is always on: the base colour (glTF and other PBR sources), else the
// diffuse one, at full brightness, which a texture replaces (strength 1, mix mode 0).
void setColour(HostMaterial& material, const aiMaterial& source, const std::filesystem::path& folder) {
  std::optional<Vec3> colour = colourOf(source, AI_MATKEY_BASE_COLOR);
  if (!colour) colour = colourOf(source, AI_MATKEY_COLOR_DIFFUSE);
  if (colour) material.setParameter(materialColor, GeData(*colour));
  material.setParameter(colorBrightness, GeData(1.0));
  material.setParameter(colorTextureStrength, GeData(1.0));
  material.setParameter(colorMixMode, GeData(int32_t{0}));
  material.setChannelState(channelColor, true);
  if (auto file = textureOf(source, {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}, folder)) {
    material.setChannelShader(channelColor, material.addShader(bitmapShader(*file)));
  }
}

// An emission texture lights the luminance channel at brightness 1, in the file's emissive colour
// (white when it gives none).
void setLuminance(HostMaterial& material, const aiMaterial& source, const std::filesystem::path& folder) {
  const auto file = textureOf(source, {aiTextureType_EMISSIVE, aiTextureType_EMISSION_COLOR}, folder);
  if (!file) return;
  setChannelTexture(material, channelLuminance, *file);
  material.setParameter(luminanceColor, GeData(colourOf(source, AI_MATKEY_COLOR_EMISSIVE).value_or(Vec3{1, 1, 1})));
  material.setParameter(luminanceBrightness, GeData(1.0));
}

// Roughness and metalness textures vary the first reflectance layer, whose factors are the
// file's (glTF multiplies them with the textures; 1 when only a texture is given).
void setReflectance(HostMaterial& material, const aiMaterial& source, const std::filesystem::path& folder) {
  const auto roughness = textureOf(source, {aiTextureType_DIFFUSE_ROUGHNESS}, folder);
  const auto metalness = textureOf(source, {aiTextureType_METALNESS}, folder);
  if (!roughness && !metalness) return;
  material.setChannelState(channelReflectance, true);
  const int32_t base = material.addReflectanceLayer(0).base();
  material.setParameter(base + layerDistribution, GeData(importedDistribution));
  material.setParameter(base + layerRoughness, GeData(unitFloatOf(source, AI_MATKEY_ROUGHNESS_FACTOR, 1)));
  material.setParameter(base + layerMetalness,
                        GeData(unitFloatOf(source, AI_MATKEY_METALLIC_FACTOR, metalness ? 1.0 : 0.0)));
  if (roughness) material.linkShader(material, base + layerRoughnessShader, bitmapShader(*roughness));
  if (metalness) material.linkShader(material, base + layerMetalnessShader, bitmapShader(*metalness));
}

// The channels a texture alone switches on, each with the texture types that fill it, the first
// the material names winning. A height map is what OBJ's map_Bump gives; normal and emission
// maps have a PBR name too (FBX's 3ds Max materials use it).
struct ChannelTextures {
  int32_t channel;
  std::vector<aiTextureType> types;
};
const std::array<ChannelTextures, 3> textureChannels = {{
    {channelBump, {aiTextureType_HEIGHT}},
    {channelAlpha, {aiTextureType_OPACITY}},
    {channelNormal, {aiTextureType_NORMALS, aiTextureType_NORMAL_CAMERA}},
}};

// A standard material named after the file's (by index when unnamed).
std::unique_ptr<HostMaterial> newMaterial(const aiMaterial& source, unsigned index,
                                          const std::filesystem::path& folder) {
  aiString name;
  std::string text = source.Get(AI_MATKEY_NAME, name) == AI_SUCCESS ? textOf(name) : std::string();
  if (text.empty()) text = "Material " + std::to_string(index);
  auto material = std::make_unique<HostMaterial>(stringOf(text));
  setColour(*material, source, folder);
  setLuminance(*material, source, folder);
  setReflectance(*material, source, folder);
  for (const ChannelTextures& slot : textureChannels) {
    if (auto file = textureOf(source, slot.types, folder)) setChannelTexture(*material, slot.channel, *file);
  }
  return material;
}

// ---- Building the document ----

// The file's folder, where its texture names are relative to; the relative one when the working
// folder cannot be told.
std::filesystem::path folderOf(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? path : absolute).parent_path();
}

class SceneBuilder {
 public:
  SceneBuilder(const std::filesystem::path& path, const aiScene& scene, BaseDocument& document)
      : path_(path),
        folder_(folderOf(path)),
        phongAngle_(phongAngleFor(path)),
        scene_(scene),
        document_(document),
        materials_(scene.mNumMaterials, nullptr) {
    // The first camera or light of a name wins, as the first node of that name takes it.
    for (unsigned i = 0; i < scene.mNumCameras; ++i) {
      cameras_.emplace(textOf(scene.mCameras[i]->mName), scene.mCameras[i]);
    }
    for (unsigned i = 0; i < scene.mNumLights; ++i) lights_.emplace(textOf(scene.mLights[i]->mName), scene.mLights[i]);
  }

  void build() {
    const aiNode& root = *scene_.mRootNode;
    // Most formats wrap the scene in a root node of their own; it adds nothing unless it moves
    // the scene (an up-axis or unit change) or holds geometry, a camera or a light.
    if (root.mTransformation == aiMatrix4x4() && polygonMeshes(root).empty() && !holdsView(root)) {
      for (unsigned i = 0; i < root.mNumChildren; ++i) addNode(*root.mChildren[i], nullptr);
    } else {
      addNode(root, nullptr);
    }
    if (polygonObjects_ + viewObjects_ == 0) fail(path_, "holds no polygon geometry, camera or light");
    animateCameras();
  }

 private:
  // Where a camera's node is animated: the object carrying the node's matrix (the camera, or
  // the mesh object it sits under), and the view turn that object adds after the node's matrix.
  struct CameraNode {
    HostObject* object;
    HostMatrix turn;
  };

  // The node's meshes that have at least one face of three or more corners. An incomplete scene
  // holds no mesh of the file's own (assimp may add a skeleton for viewers).
  std::vector<const aiMesh*> polygonMeshes(const aiNode& node) const {
    std::vector<const aiMesh*> meshes;
    if ((scene_.mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0) return meshes;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
      const unsigned index = node.mMeshes[i];
      if (index >= scene_.mNumMeshes) failIn(node, "mesh " + std::to_string(index) + " does not exist");
      const aiMesh* mesh = scene_.mMeshes[index];
      const auto isPolygon = [](const aiFace& face) { return face.mNumIndices >= 3; };
      if (std::any_of(mesh->mFaces, mesh->mFaces + mesh->mNumFaces, isPolygon)) meshes.push_back(mesh);
    }
    return meshes;
  }

  bool holdsView(const aiNode& node) const {
    const std::string name = textOf(node.mName);
    return cameras_.contains(name) || lights_.contains(name);
  }

  void addNode(const aiNode& node, HostObject* parent) {
    const std::vector<const aiMesh*> meshes = polygonMeshes(node);
    const std::string name = textOf(node.mName);
    const bool holdsCamera = cameras_.contains(name);
    std::vector<std::unique_ptr<HostObject>> views = viewObjects(node);
    std::unique_ptr<HostObject> object = nodeObject(meshes, views, name);
    const HostMatrix matrix = matrixOf(node.mTransformation);
    if (!isFinite(matrix)) failIn(node, "transform is not finite");
    // A camera or light standing for the node turns to its view after the node's own matrix.
    const HostMatrix turn = object->localMatrix();
    object->setLocalMatrix(matrix * turn);
    HostObject* placed =
        parent ? parent->appendChild(std::move(object)) : document_.insertObject(std::move(object));
    if (holdsCamera) cameraNodes_.emplace(name, CameraNode{placed, turn});
    if (meshes.size() > 1) {
      for (const aiMesh* mesh : meshes) {
        const std::string meshName = textOf(mesh->mName);
        placed->appendChild(polygonObject(*mesh, meshName.empty() ? name : meshName));
      }
    }
    for (std::unique_ptr<HostObject>& view : views) placed->appendChild(std::move(view));
    for (unsigned i = 0; i < node.mNumChildren; ++i) addNode(*node.mChildren[i], placed);
  }

  // The node's own object: its one polygon mesh, else its one camera or light (taken out of
  // `views`), else a null.
  std::unique_ptr<HostObject> nodeObject(const std::vector<const aiMesh*>& meshes,
                                         std::vector<std::unique_ptr<HostObject>>& views, const std::string& name) {
    if (meshes.size() == 1) return polygonObject(*meshes[0], name.empty() ? textOf(meshes[0]->mName) : name);
    if (meshes.empty() && views.size() == 1) {
      std::unique_ptr<HostObject> view = std::move(views[0]);
      views.clear();
      return view;
    }
    return newObject(objectNull, name);
  }

  static std::unique_ptr<HostObject> newObject(int32_t type, const std::string& name) {
    auto object = std::make_unique<HostObject>(type, stringOf(name));
    object->setParameter(objectEnabled, GeData(int32_t{1}));
    return object;
  }

  std::unique_ptr<HostObject> polygonObject(const aiMesh& mesh, const std::string& name) {
    const std::vector<Corners> corners = meshCorners(mesh);
    auto object = newObject(objectPolygon, name);
    addGeometry(*object, mesh, corners);
    if (mesh.HasTextureCoords(0)) {
      auto uvw = std::make_unique<UvwTag>();
      uvw->corners = cornerUvws(mesh, corners);
      object->addTag(std::move(uvw));
    }
    if (auto normals = cornerNormals(mesh, corners)) {
      auto tag = std::make_unique<NormalTag>();
      tag->normals = std::move(*normals);
      object->addTag(std::move(tag));
    }
    // The host's importers give every polygon object one; a normal tag, when there is one, wins.
    object->addTag(std::make_unique<PhongTag>(phongAngle_));
    auto texture = std::make_unique<TextureTag>();
    texture->setMaterial(materialFor(mesh));
    texture->setPlacement(0, 0, 1, 1);
    object->addTag(std::move(texture));
    ++polygonObjects_;
    return object;
  }

  // The mesh's polygons as corner vertex ids; points and lines are left out.
  std::vector<Corners> meshCorners(const aiMesh& mesh) const {
    std::vector<Corners> corners;
    corners.reserve(mesh.mNumFaces);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      for (unsigned i = 0; i < face.mNumIndices; ++i) {
        if (face.mIndices[i] >= mesh.mNumVertices) {
          failIn(mesh, "face " + std::to_string(f) + " refers to vertex " + std::to_string(face.mIndices[i]) +
                           " of " + std::to_string(mesh.mNumVertices));
        }
      }
      const unsigned* v = face.mIndices;
      if (face.mNumIndices == 3) corners.push_back({v[0], v[1], v[2], v[2]});
      else if (face.mNumIndices == 4) corners.push_back({v[0], v[1], v[2], v[3]});
      else if (face.mNumIndices > 4) splitFace(mesh, face, corners);
    }
    return corners;
  }

  // Points and polygons; points are numbered in the order the polygons first use them. Assimp
  // gives each OBJ or FBX corner a vertex of its own, where the file shares one point between the
  // polygons around it: vertices at the same position become one point again.
  void addGeometry(HostObject& object, const aiMesh& mesh, const std::vector<Corners>& corners) const {
    auto points = std::make_unique<PointTag>();
    auto polygons = std::make_unique<PolygonTag>();
    std::vector<int32_t> pointOf(mesh.mNumVertices, -1);
    std::map<std::array<ai_real, 3>, int32_t> pointAt;
    const auto point = [&](unsigned vertex) {
      if (pointOf[vertex] < 0) {
        const aiVector3D& position = mesh.mVertices[vertex];
        if (!isFinite(position)) failIn(mesh, "vertex " + std::to_string(vertex) + " is not finite");
        const auto next = static_cast<int32_t>(points->points.size());
        const auto [at, added] = pointAt.try_emplace({position.x, position.y, position.z}, next);
        if (added) points->points.push_back(vectorOf(position));
        pointOf[vertex] = at->second;
      }
      return pointOf[vertex];
    };
    polygons->polygons.reserve(corners.size());
    for (const Corners& c : corners) {
      polygons->polygons.push_back({point(c[0]), point(c[1]), point(c[2]), point(c[3])});
    }
    object.addTag(std::move(points));
    object.addTag(std::move(polygons));
  }

  // Four texture coordinates per polygon, taken from the vertices at its corners.
  std::vector<CornerVectors> cornerUvws(const aiMesh& mesh, const std::vector<Corners>& corners) const {
    const aiVector3D* values = mesh.mTextureCoords[0];
    std::vector<CornerVectors> out;
    out.reserve(corners.size());
    for (const Corners& c : corners) {
      CornerVectors vectors;
      for (size_t k = 0; k < 4; ++k) {
        if (!isFinite(values[c[k]])) failIn(mesh, "texture coordinate " + std::to_string(c[k]) + " is not finite");
        vectors[k] = vectorOf(values[c[k]]);
      }
      out.push_back(vectors);
    }
    return out;
  }

  // Four unit normals per polygon, taken from the vertices at its corners. None when the mesh has
  // none, or when a corner's normal is zero or not finite: such a mesh is shaded as one without
  // normals, by its phong tag, rather than black where the broken normals are.
  static std::optional<std::vector<CornerVectors>> cornerNormals(const aiMesh& mesh,
                                                                 const std::vector<Corners>& corners) {
    if (!mesh.HasNormals()) return std::nullopt;
    std::vector<CornerVectors> out;
    out.reserve(corners.size());
    for (const Corners& c : corners) {
      CornerVectors vectors;
      for (size_t k = 0; k < 4; ++k) {
        const std::optional<Vec3> normal = unitNormal(mesh.mNormals[c[k]]);
        if (!normal) return std::nullopt;
        vectors[k] = *normal;
      }
      out.push_back(vectors);
    }
    return out;
  }

  HostMaterial* materialFor(const aiMesh& mesh) {
    const unsigned index = mesh.mMaterialIndex;
    if (index >= materials_.size()) failIn(mesh, "material " + std::to_string(index) + " does not exist");
    if (!materials_[index]) {
      materials_[index] = document_.addMaterial(newMaterial(*scene_.mMaterials[index], index, folder_));
    }
    return materials_[index];
  }

  // ---- Cameras and lights ----

  // The camera and light named after the node, each turned to its view; each goes to the first
  // node of its name only.
  std::vector<std::unique_ptr<HostObject>> viewObjects(const aiNode& node) {
    std::vector<std::unique_ptr<HostObject>> views;
    const std::string name = textOf(node.mName);
    if (const auto camera = cameras_.find(name); camera != cameras_.end()) {
      views.push_back(cameraObject(*camera->second, name));
      cameras_.erase(camera);
    }
    if (const auto light = lights_.find(name); light != lights_.end()) {
      if (auto object = lightObject(*light->second, name)) views.push_back(std::move(object));
      lights_.erase(light);
    }
    viewObjects_ += static_cast<int>(views.size());
    return views;
  }

  // A 36 mm film and the focal length that shows the file's horizontal angle; an angle of 0 is
  // none given. The camera's mPosition is left out: glTF copies the node's translation into
  // it, and Collada and FBX leave it zero.
  std::unique_ptr<HostObject> cameraObject(const aiCamera& camera, const std::string& name) const {
    const double fov = camera.mHorizontalFOV;
    if (!std::isfinite(fov)) failIn(camera, "field of view is not finite");
    if (fov < 0 || fov >= std::numbers::pi) {
      failIn(camera, "field of view " + std::to_string(fov) + " rad is outside 0 to pi");
    }
    if (!isFinite(camera.mLookAt) || !isFinite(camera.mUp)) failIn(camera, "view direction is not finite");
    auto object = newObject(objectCamera, name);
    object->setParameter(cameraAperture, GeData(filmWidth));
    object->setParameter(cameraFocalLength, GeData(fov == 0 ? filmWidth : focalForAngle(fov)));
    object->setLocalMatrix(viewTurn(vectorOf(camera.mLookAt), vectorOf(camera.mUp)));
    return object;
  }

  // Point, spot and area lights; directional lights become point lights, as the host's light
  // types the conversion reads are 0, 1 and 8 only. Ambient and undefined lights have no place
  // in the scene and are left out (null).
  std::unique_ptr<HostObject> lightObject(const aiLight& light, const std::string& name) const {
    int32_t type = 0;
    switch (light.mType) {
      case aiLightSource_POINT: case aiLightSource_DIRECTIONAL: type = 0; break;
      case aiLightSource_SPOT: type = 1; break;
      case aiLightSource_AREA: type = 8; break;
      default: return nullptr;
    }
    if (!isFinite(light.mDirection) || !isFinite(light.mUp)) failIn(light, "direction is not finite");
    auto object = newObject(objectLight, name);
    object->setParameter(lightType, GeData(type));
    setLightColour(*object, light);
    if (type == 8) {
      if (!std::isfinite(light.mSize.x) || !std::isfinite(light.mSize.y)) failIn(light, "size is not finite");
      object->setParameter(lightAreaWidth, GeData(double{light.mSize.x}));
      object->setParameter(lightAreaHeight, GeData(double{light.mSize.y}));
    }
    object->setLocalMatrix(viewTurn(vectorOf(light.mDirection), vectorOf(light.mUp)));
    return object;
  }

  // The host keeps a light's colour within 0..1 and its strength apart: a diffuse colour above 1
  // (FBX multiplies its intensity in) is divided by its largest component, which becomes the
  // brightness. Components below 0 read as 0.
  void setLightColour(HostObject& object, const aiLight& light) const {
    const aiColor3D& c = light.mColorDiffuse;
    if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b)) failIn(light, "colour is not finite");
    const Vec3 colour{std::max(double{c.r}, 0.0), std::max(double{c.g}, 0.0), std::max(double{c.b}, 0.0)};
    const double brightness = std::max({colour.x, colour.y, colour.z, 1.0});
    object.setParameter(lightColor, GeData(colour * (1 / brightness)));
    object.setParameter(lightBrightness, GeData(brightness));
  }

  // ---- Camera animation ----

  // Tracks for the cameras' nodes from the first animation that moves one of them; the
  // document's frame rate and time range follow that animation.
  void animateCameras() {
    for (unsigned a = 0; a < scene_.mNumAnimations; ++a) {
      const aiAnimation& animation = *scene_.mAnimations[a];
      bool moved = false;
      for (unsigned c = 0; c < animation.mNumChannels; ++c) {
        const aiNodeAnim& channel = *animation.mChannels[c];
        const auto found = cameraNodes_.find(textOf(channel.mNodeName));
        if (found == cameraNodes_.end()) continue;
        addTracks(channel, found->second, ticksPerSecond(animation));
        cameraNodes_.erase(found);  // a second channel for the node would only repeat the tracks
        moved = true;
      }
      if (moved) {
        setTimeRange(animation);
        return;
      }
    }
  }

  double ticksPerSecond(const aiAnimation& animation) const {
    const double rate = animation.mTicksPerSecond == 0 ? defaultTicksPerSecond : animation.mTicksPerSecond;
    if (!(rate > 0) || !std::isfinite(rate)) {
      fail(path_, "animation '" + textOf(animation.mName) + "': ticks per second " + std::to_string(rate));
    }
    return rate;
  }

  void setTimeRange(const aiAnimation& animation) {
    const double rate = ticksPerSecond(animation);
    if (!(animation.mDuration >= 0) || !std::isfinite(animation.mDuration)) {
      fail(path_, "animation '" + textOf(animation.mName) + "': duration is not a finite time");
    }
    document_.SetParameter(documentFps, GeData(frameRateOf(scene_)));
    document_.SetParameter(documentMinTime, GeData(HostTime{0, rate}));
    document_.SetParameter(documentMaxTime, GeData(HostTime{animation.mDuration, rate}));
  }

  // Position keys as PositionX/Y/Z, rotation keys as RotationH/P/B of the node's rotation
  // followed by the object's view turn; scaling keys are left out.
  void addTracks(const aiNodeAnim& channel, const CameraNode& target, double rate) const {
    std::array<AnimationTrack, 6> tracks;  // TrackTarget lists PositionX/Y/Z, then RotationH/P/B
    for (size_t i = 0; i < tracks.size(); ++i) tracks[i].target = static_cast<TrackTarget>(i);
    const std::vector<HostTime> moves = keyTimes(channel, channel.mPositionKeys, channel.mNumPositionKeys, rate);
    for (unsigned k = 0; k < channel.mNumPositionKeys; ++k) {
      const aiVector3D& p = channel.mPositionKeys[k].mValue;
      if (!isFinite(p)) failIn(channel, "position key " + std::to_string(k) + " is not finite");
      for (size_t i = 0; i < 3; ++i) tracks[i].keys.push_back({moves[k], component(vectorOf(p), i)});
    }
    const std::vector<HostTime> turns = keyTimes(channel, channel.mRotationKeys, channel.mNumRotationKeys, rate);
    for (unsigned k = 0; k < channel.mNumRotationKeys; ++k) {
      const aiQuaternion& q = channel.mRotationKeys[k].mValue;
      if (!isRotation(q)) failIn(channel, "rotation key " + std::to_string(k) + " is no rotation");
      const Vec3 hpb = matrixToHpb(rotationOf(q) * target.turn);
      for (size_t i = 0; i < 3; ++i) {
        std::vector<TrackKey>& keys = tracks[3 + i].keys;
        const double angle = component(hpb, i);
        keys.push_back({turns[k], keys.empty() ? angle : nearestTurn(angle, keys.back().value)});
      }
    }
    for (AnimationTrack& track : tracks) {
      if (!track.keys.empty()) target.object->addTrack(std::move(track));
    }
  }

  // The host times of a channel's keys, which must be finite and in order.
  template <typename Key>
  std::vector<HostTime> keyTimes(const aiNodeAnim& channel, const Key* keys, unsigned count, double rate) const {
    std::vector<HostTime> times;
    for (unsigned k = 0; k < count; ++k) {
      const double ticks = keys[k].mTime;
      if (!std::isfinite(ticks)) failIn(channel, "key time " + std::to_string(k) + " is not finite");
      if (k > 0 && ticks < keys[k - 1].mTime) {
        failIn(channel, "key " + std::to_string(k) + " is earlier than the one before");
      }
      times.push_back({ticks, rate});
    }
    return times;
  }

  // Refusals name what is at fault after the file.
  [[noreturn]] void failIn(const char* kind, const aiString& name, const std::string& what) const {
    fail(path_, kind + (" '" + textOf(name) + "': ") + what);
  }
  [[noreturn]] void failIn(const aiMesh& mesh, const std::string& what) const { failIn("mesh", mesh.mName, what); }
  [[noreturn]] void failIn(const aiNode& node, const std::string& what) const { failIn("node", node.mName, what); }
  [[noreturn]] void failIn(const aiCamera& camera, const std::string& what) const {
    failIn("camera", camera.mName, what);
  }
  [[noreturn]] void failIn(const aiLight& light, const std::string& what) const { failIn("light", light.mName, what); }
  [[noreturn]] void failIn(const aiNodeAnim& channel, const std::string& what) const {
    failIn("animation of node", channel.mNodeName, what);
  }

  const std::filesystem::path& path_;
  const std::filesystem::path folder_;
  const double phongAngle_;  // of every polygon object's phong tag
  const aiScene& scene_;
  BaseDocument& document_;
  std::vector<HostMaterial*> materials_;  // by assimp index; null until a mesh uses it
  std::map<std::string, const aiCamera*> cameras_;  // by name, until a node takes them
  std::map<std::string, const aiLight*> lights_;
  std::map<std::string, CameraNode> cameraNodes_;  // by node name
  int polygonObjects_ = 0;
  int viewObjects_ = 0;  // cameras and lights placed
};

// The file as assimp reads it, validated. No triangulation: quads stay quads, and larger faces
// are split here. Nor is the scene sorted by primitive type, which would split an object's
// triangles from its quads; points and lines are dropped face by face instead. A file without
// meshes (cameras, lights or a skeleton only) gets no stand-in skeleton mesh for viewers.
const aiScene& readScene(Assimp::Importer& importer, const std::filesystem::path& path) {
  const aiScene* scene = nullptr;
  importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
  try {
    scene = importer.ReadFile(path.string(), aiProcess_ValidateDataStructure);
  } catch (const std::exception& error) {
    fail(path, error.what());
  }
  if (!scene) fail(path, importer.GetErrorString());
  if (!scene->mRootNode) fail(path, "holds no node");
  return *scene;
}

}  // namespace

std::unique_ptr<BaseDocument> importAssimpScene(const std::filesystem::path& path) {
  Assimp::Importer importer;
  const aiScene& scene = readScene(importer, path);
  // loadSceneFile sets the location; a direct caller still gets a document named after the file.
  auto document = std::make_unique<BaseDocument>(Filename(stringOf(path.filename().string())));
  SceneBuilder(path, scene, *document).build();
  return document;
}

}  // namespace cinema
