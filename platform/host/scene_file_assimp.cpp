// Importing OBJ, glTF/GLB, FBX and Collada files through assimp, as the host opens them.
//
// Assimp hands back a node tree whose nodes refer to meshes by index; each mesh has one
// material, its vertices and faces of any size. The document gets one object per node: a null
// when the node holds no polygon mesh, a polygon object when it holds one, and a null with one
// polygon object per mesh when it holds several. A polygon object carries points, polygons
// (triangles with d == c, quads as they are, larger faces split into triangles), UVW and normals
// per corner when the mesh has them, and one unrestricted texture tag for the mesh's material.
// Only the points the polygons use are kept, so the vertices of dropped points and lines vanish
// with them.
//
// Nothing malformed reaches the document: assimp's own validation runs on every file, and
// indices and coordinates are checked again here, where they are copied.
#include "scene_file.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "host_utf8.h"

namespace cinema {
namespace {

// The base colour of an imported material: (r, g, b), each 0..1.
constexpr int32_t materialColor = 2100;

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

// ---- Building the document ----

class SceneBuilder {
 public:
  SceneBuilder(const std::filesystem::path& path, const aiScene& scene, BaseDocument& document)
      : path_(path), scene_(scene), document_(document), materials_(scene.mNumMaterials, nullptr) {}

  void build() {
    const aiNode& root = *scene_.mRootNode;
    // Most formats wrap the scene in a root node of their own; it adds nothing unless it moves
    // the scene (an up-axis or unit change) or holds geometry.
    if (root.mTransformation == aiMatrix4x4() && polygonMeshes(root).empty()) {
      for (unsigned i = 0; i < root.mNumChildren; ++i) addNode(*root.mChildren[i], nullptr);
    } else {
      addNode(root, nullptr);
    }
    if (polygonObjects_ == 0) fail(path_, "holds no polygon geometry");
  }

 private:
  // The node's meshes that have at least one face of three or more corners.
  std::vector<const aiMesh*> polygonMeshes(const aiNode& node) const {
    std::vector<const aiMesh*> meshes;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
      const unsigned index = node.mMeshes[i];
      if (index >= scene_.mNumMeshes) failIn(node, "mesh " + std::to_string(index) + " does not exist");
      const aiMesh* mesh = scene_.mMeshes[index];
      const auto isPolygon = [](const aiFace& face) { return face.mNumIndices >= 3; };
      if (std::any_of(mesh->mFaces, mesh->mFaces + mesh->mNumFaces, isPolygon)) meshes.push_back(mesh);
    }
    return meshes;
  }

  void addNode(const aiNode& node, HostObject* parent) {
    const std::vector<const aiMesh*> meshes = polygonMeshes(node);
    const std::string name = textOf(node.mName);
    std::unique_ptr<HostObject> object =
        meshes.size() == 1 ? polygonObject(*meshes[0], name.empty() ? textOf(meshes[0]->mName) : name)
                           : newObject(objectNull, name);
    const HostMatrix matrix = matrixOf(node.mTransformation);
    if (!isFinite(matrix)) failIn(node, "transform is not finite");
    object->setLocalMatrix(matrix);
    HostObject* placed =
        parent ? parent->appendChild(std::move(object)) : document_.insertObject(std::move(object));
    if (meshes.size() > 1) {
      for (const aiMesh* mesh : meshes) {
        const std::string meshName = textOf(mesh->mName);
        placed->appendChild(polygonObject(*mesh, meshName.empty() ? name : meshName));
      }
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i) addNode(*node.mChildren[i], placed);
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
      uvw->corners = cornerVectors(mesh, mesh.mTextureCoords[0], corners, "texture coordinate");
      object->addTag(std::move(uvw));
    }
    if (mesh.HasNormals()) {
      auto normals = std::make_unique<NormalTag>();
      normals->normals = cornerVectors(mesh, mesh.mNormals, corners, "normal");
      object->addTag(std::move(normals));
    }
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

  // Points and polygons; points are numbered in the order the polygons first use them.
  void addGeometry(HostObject& object, const aiMesh& mesh, const std::vector<Corners>& corners) const {
    auto points = std::make_unique<PointTag>();
    auto polygons = std::make_unique<PolygonTag>();
    std::vector<int32_t> pointOf(mesh.mNumVertices, -1);
    const auto point = [&](unsigned vertex) {
      if (pointOf[vertex] < 0) {
        const aiVector3D& position = mesh.mVertices[vertex];
        if (!isFinite(position)) failIn(mesh, "vertex " + std::to_string(vertex) + " is not finite");
        pointOf[vertex] = static_cast<int32_t>(points->points.size());
        points->points.push_back(vectorOf(position));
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

  // Four vectors per polygon, taken from the per-vertex `values` at its corners.
  std::vector<CornerVectors> cornerVectors(const aiMesh& mesh, const aiVector3D* values,
                                           const std::vector<Corners>& corners, const char* what) const {
    std::vector<CornerVectors> out;
    out.reserve(corners.size());
    for (const Corners& c : corners) {
      CornerVectors vectors;
      for (size_t k = 0; k < 4; ++k) {
        if (!isFinite(values[c[k]])) failIn(mesh, what + (" " + std::to_string(c[k])) + " is not finite");
        vectors[k] = vectorOf(values[c[k]]);
      }
      out.push_back(vectors);
    }
    return out;
  }

  HostMaterial* materialFor(const aiMesh& mesh) {
    const unsigned index = mesh.mMaterialIndex;
    if (index >= materials_.size()) failIn(mesh, "material " + std::to_string(index) + " does not exist");
    if (!materials_[index]) {
      materials_[index] = document_.addMaterial(newMaterial(*scene_.mMaterials[index], index));
    }
    return materials_[index];
  }

  static std::unique_ptr<HostMaterial> newMaterial(const aiMaterial& source, unsigned index) {
    aiString name;
    std::string text = source.Get(AI_MATKEY_NAME, name) == AI_SUCCESS ? textOf(name) : std::string();
    if (text.empty()) text = "Material " + std::to_string(index);
    auto material = std::make_unique<HostMaterial>(stringOf(text));
    // glTF and other PBR sources give a base colour; the older formats a diffuse one.
    aiColor4D colour;
    if (source.Get(AI_MATKEY_BASE_COLOR, colour) == AI_SUCCESS ||
        source.Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS) {
      const auto unit = [](float v) { return std::isfinite(v) ? std::clamp(double{v}, 0.0, 1.0) : 0.0; };
      material->setParameter(materialColor, GeData(Vec3{unit(colour.r), unit(colour.g), unit(colour.b)}));
    }
    return material;
  }

  // Refusals name the mesh or node at fault after the file.
  [[noreturn]] void failIn(const aiMesh& mesh, const std::string& what) const {
    fail(path_, "mesh '" + textOf(mesh.mName) + "': " + what);
  }
  [[noreturn]] void failIn(const aiNode& node, const std::string& what) const {
    fail(path_, "node '" + textOf(node.mName) + "': " + what);
  }

  const std::filesystem::path& path_;
  const aiScene& scene_;
  BaseDocument& document_;
  std::vector<HostMaterial*> materials_;  // by assimp index; null until a mesh uses it
  int polygonObjects_ = 0;
};

// The file as assimp reads it, validated. No triangulation: quads stay quads, and larger faces
// are split here. Nor is the scene sorted by primitive type, which would split an object's
// triangles from its quads; points and lines are dropped face by face instead.
const aiScene& readScene(Assimp::Importer& importer, const std::filesystem::path& path) {
  const aiScene* scene = nullptr;
  try {
    scene = importer.ReadFile(path.string(), aiProcess_ValidateDataStructure);
  } catch (const std::exception& error) {
    fail(path, error.what());
  }
  if (!scene) fail(path, importer.GetErrorString());
  // An incomplete scene is one without meshes (animation or cameras only); assimp may have
  // added a stand-in skeleton mesh for viewers, which is no geometry of the file's.
  if ((scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0 || !scene->mRootNode) {
    fail(path, "holds no polygon geometry");
  }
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
