// The stand-in's own scene format, "zv-scene/1": a JSON description of a document (described in
// this folder's README), read into a BaseDocument.
//
//   {"format": "zv-scene/1", "document": {...}, "materials": [{...}], "objects": [{...}]}
//
// Reading takes two passes. The first builds the materials and the object tree in file order and
// checks every value on the way; links (and the view's camera and the selection) are kept as refs.
// The second resolves them, once every ref is known, so a link may name something later in the
// file. The document is read first, so tracks can count frames at its fps. Any fault throws
// SceneFileError with the file's name, the JSON path of the value and what is wrong:
//
//   scene.json: objects[2].children[0].polygons[5][3]: point index 9 is outside the 8 points
//
// Object nesting (children and caches) and shader nesting (shaders linked from shaders) are
// bounded, so no file can exhaust the stack. Shaders are written inline where they are linked,
// and the material they appear in owns them. A material's shader graphs, in its branches or as a
// node material's graphs, are read by scene_file_json_branches.cpp and scene_file_json_graphs.cpp.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>

#include "host_bitmap.h"
#include "host_camera.h"
#include "host_rotation.h"
#include "host_utf8.h"
#include "host_version.h"
#include "scene_file.h"
#include "scene_file_json_graphs.h"
#include "scene_json_value.h"

namespace cinema {

namespace {

using scene_json::Json;
using scene_json::maxNesting;
using scene_json::Value;

constexpr std::string_view formatName = "zv-scene/1";
constexpr int64_t maxDirty = 1'000'000;
constexpr int64_t maxCells = 65536;
// The application id under which a material's "key" is kept as unique data.
constexpr int32_t materialKeyApplication = 1055557;

// Light types of two renderers, known here only by id.
constexpr int32_t objectCoronaLight = 1032104;
constexpr int32_t objectRedshiftLight = 1036751;

constexpr std::string_view objectTypeNames =
    "polygon, null, instance, light, coronaLight, redshiftLight, camera, camera2, cloner, array";
const std::map<std::string, int32_t, std::less<>> objectTypeAliases = {
    {"polygon", objectPolygon},         {"null", objectNull},
    {"instance", objectInstance},       {"light", objectLight},
    {"coronaLight", objectCoronaLight}, {"redshiftLight", objectRedshiftLight},
    {"camera", objectCamera},           {"camera2", objectCameraAlt},
    {"cloner", objectCloner},           {"array", objectArray}};

// Tags the format writes in their own form; a tag given by id must be some other type.
const std::map<int32_t, std::string_view> builtInTags = {
    {tagPoints, "\"points\" of the object"}, {tagPolygons, "\"polygons\" of the object"},
    {tagPhong, "{\"type\": \"phong\"}"},    {tagTexture, "{\"type\": \"texture\"}"},
    {tagUvw, "{\"type\": \"uvw\"}"},        {tagPolygonSelection, "{\"type\": \"polySelection\"}"},
    {tagNormals, "{\"type\": \"normal\"}"}};

// Procedural shaders by name, and how many colours each takes.
struct ProceduralName {
  ProceduralKind kind;
  size_t colors;
};
const std::map<std::string, ProceduralName, std::less<>> proceduralNames = {
    {"checker", {ProceduralKind::Checker, 2}},
    {"gradientU", {ProceduralKind::GradientU, 2}},
    {"solid", {ProceduralKind::Solid, 1}},
    {"noise", {ProceduralKind::Noise, 2}}};

// Shader ids the format writes in their own form.
const std::map<int32_t, std::string_view> builtInShaders = {
    {shaderChecker, "{\"type\": \"checker\"}"},
    {shaderGradientU, "{\"type\": \"gradientU\"}"},
    {shaderSolid, "{\"type\": \"solid\"}"},
    {shaderNoise, "{\"type\": \"noise\"}"},
    {shaderUvTransform, "\"transform\" of an image texture (1029508)"}};

// Track targets by name; a number names a parameter instead.
const std::map<std::string, TrackTarget, std::less<>> trackTargets = {
    {"pos.x", TrackTarget::PositionX}, {"pos.y", TrackTarget::PositionY}, {"pos.z", TrackTarget::PositionZ},
    {"rot.h", TrackTarget::RotationH}, {"rot.p", TrackTarget::RotationP}, {"rot.b", TrackTarget::RotationB},
    {"scale.x", TrackTarget::ScaleX},  {"scale.y", TrackTarget::ScaleY},  {"scale.z", TrackTarget::ScaleZ}};

// A type id, or one of the aliases for the common types.
int32_t objectType(const Value& type) {
  if (!type.json().is_string()) return type.int32();
  const auto alias = objectTypeAliases.find(type.text());
  if (alias == objectTypeAliases.end()) {
    type.fail("unknown object type \"" + type.text() + "\" (" + std::string(objectTypeNames) + ")");
  }
  return alias->second;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// {"pos": [x, y, z], "rot": [h, p, b] (degrees), "scale": [sx, sy, sz]}, in the host's rotation
// order (host_rotation.h).
HostMatrix placement(const Value& matrix) {
  const std::optional<Value> pos = matrix.get("pos");
  const std::optional<Value> rot = matrix.get("rot");
  const std::optional<Value> scale = matrix.get("scale");
  const Vec3 hpb = rot ? rot->vector() : Vec3{};
  return composeMatrix(pos ? pos->vector() : Vec3{}, {radians(hpb.x), radians(hpb.y), radians(hpb.z)},
                       scale ? scale->vector() : Vec3{1, 1, 1});
}

// Either {"offset", "x", "y", "z"} (each optional, the identity's by default) or the placement form.
HostMatrix readMatrix(const Value& matrix) {
  matrix.expectKeys({"offset", "x", "y", "z", "pos", "rot", "scale"});
  const bool axes = matrix.has("offset") || matrix.has("x") || matrix.has("y") || matrix.has("z");
  const bool placed = matrix.has("pos") || matrix.has("rot") || matrix.has("scale");
  if (axes && placed) matrix.fail("mixes offset/x/y/z with pos/rot/scale: use one form");
  if (placed) return placement(matrix);
  HostMatrix result;
  if (auto offset = matrix.get("offset")) result.off = offset->vector();
  if (auto x = matrix.get("x")) result.x = x->vector();
  if (auto y = matrix.get("y")) result.y = y->vector();
  if (auto z = matrix.get("z")) result.z = z->vector();
  return result;
}

// A list with one entry of three or four corners per polygon; a triangle may give three corners,
// the fourth then copies the third.
std::vector<CornerVectors> readCorners(const Value& list, const HostObject& object) {
  const int32_t polygonCount = object.polygonCount();
  if (list.size() != static_cast<size_t>(polygonCount)) {
    list.fail("expected one entry per polygon (" + std::to_string(polygonCount) + "), not " +
              std::to_string(list.size()));
  }
  std::vector<CornerVectors> corners;
  corners.reserve(list.size());
  list.forEach([&](const Value& entry) {
    const size_t count = entry.size();
    const bool triangle = object.polygons()[corners.size()].IsTriangle();
    if (count != 4 && !(count == 3 && triangle)) {
      entry.fail(triangle ? "expected 3 or 4 corners" : "expected 4 corners");
    }
    CornerVectors polygon;
    for (size_t i = 0; i < count; ++i) polygon[i] = entry.at(i).vector();
    if (count == 3) polygon[3] = polygon[2];
    corners.push_back(polygon);
  });
  return corners;
}

Polygon4 readPolygon(const Value& polygon, size_t pointCount) {
  const size_t count = polygon.size();
  if (count != 3 && count != 4) polygon.fail("expected 3 or 4 point indices, not " + std::to_string(count));
  int32_t index[4] = {};
  for (size_t i = 0; i < count; ++i) {
    const Value corner = polygon.at(i);
    index[i] = corner.int32();
    if (index[i] < 0 || static_cast<size_t>(index[i]) >= pointCount) {
      corner.fail("point index " + std::to_string(index[i]) + " is outside the " + std::to_string(pointCount) +
                  " points");
    }
  }
  return {index[0], index[1], index[2], count == 3 ? index[2] : index[3]};
}

// "points" and "polygons" become the point and polygon tags, the first two tags of the object.
void readGeometry(HostObject& object, const Value& description) {
  const std::optional<Value> points = description.get("points");
  const std::optional<Value> polygons = description.get("polygons");
  if (polygons && !points) polygons->fail("polygons without points");
  if (!points) return;
  auto pointTag = std::make_unique<PointTag>();
  points->forEach([&](const Value& point) { pointTag->points.push_back(point.vector()); });
  const size_t pointCount = pointTag->points.size();
  object.addTag(std::move(pointTag));
  if (!polygons) return;
  auto polygonTag = std::make_unique<PolygonTag>();
  polygons->forEach([&](const Value& polygon) { polygonTag->polygons.push_back(readPolygon(polygon, pointCount)); });
  object.addTag(std::move(polygonTag));
}

std::unique_ptr<SelectionTag> readSelectionTag(const Value& tag) {
  tag.expectKeys({"type", "name", "polygons", "ranges", "tracks"});
  auto selection = std::make_unique<SelectionTag>(stringOf(tag.require("name").text()));
  // Indices at or beyond the object's polygon count are kept: the host allows them.
  if (auto polygons = tag.get("polygons")) {
    polygons->forEach(
        [&](const Value& index) { selection->selection.select(static_cast<int32_t>(index.integer(0, INT32_MAX))); });
  }
  if (auto ranges = tag.get("ranges")) {
    ranges->forEach([&](const Value& range) {
      if (range.size() != 2) range.fail("expected [first, last]");
      const auto first = static_cast<int32_t>(range.at(0).integer(0, INT32_MAX));
      const auto last = static_cast<int32_t>(range.at(1).integer(0, INT32_MAX));
      if (last < first) range.fail("the range ends before it starts");
      selection->selection.selectRange(first, last);
    });
  }
  return selection;
}

std::unique_ptr<PhongTag> readPhongTag(const Value& tag) {
  tag.expectKeys({"type", "angle", "tracks"});
  const auto given = tag.get("angle");
  if (!given) return std::make_unique<PhongTag>();
  const double angle = given->number();
  if (angle < 0 || angle > 180) given->fail("expected an angle from 0 to 180 degrees");
  return std::make_unique<PhongTag>(radians(angle));
}

// A member's key read as a whole number from `low` to `high`; `what` says which.
int64_t wholeNumber(const Value& member, const std::string& key, int64_t low, int64_t high, const char* what) {
  int64_t number = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
  if (key.empty() || error != std::errc() || end != key.data() + key.size() || number < low || number > high) {
    member.fail(what);
  }
  return number;
}

// Builds the document from the parsed file; see the README for what each field means.
class SceneReader {
 public:
  // `folder`: where relative file names in the scene lie.
  SceneReader(BaseDocument& document, const std::string& file, std::filesystem::path folder)
      : document_(document), file_(file), folder_(std::move(folder)) {}
  void read(const Value& root);

 private:
  struct Named {
    HostObject* object = nullptr;
    HostMaterial* material = nullptr;
  };

  void readDocument(const Value& description);
  void readTimes(const Value& times);
  HostTime readTime(const Value& time) const;
  void readView(const Value& view);
  void readSelection(const Value& selection);
  void readPreview(const Value& preview);
  void readMaterial(const Value& description);
  std::unique_ptr<HostMaterial> makeMaterial(const Value& description);
  scene_json::GraphContext graphContext() {
    return {.file = file_, .folder = folder_, .readParams = [this](HostNode& node, const Value& params) {
              readParams(node, params);
            }};
  }
  void readChannels(HostMaterial& material, const Value& channels);
  void readLayers(HostMaterial& material, const Value& layers);
  HostShader* readShader(HostMaterial& material, const Value& description, int depth);
  std::unique_ptr<HostShader> makeShader(const Value& description);
  void readShaderFile(HostShader& shader, const Value& file) const;
  void readUvTransform(HostMaterial& material, HostShader& texture, const Value& transform);
  std::unique_ptr<HostObject> readObject(const Value& description, int depth);
  void readFlags(HostObject& object, const Value& description);
  // Where values of "params" go: the node's parameters or its container, at ids counted from
  // `base` (a reflectance layer's) up to `maxId`, and the material that owns any shader a value
  // holds (none: shaders are refused). `depth` is that of the shader holding the values.
  struct ValueTarget {
    HostNode& node;
    bool container = false;
    int32_t base = 0;
    int64_t maxId = INT32_MAX;
    HostMaterial* material = nullptr;
    int depth = 0;
  };
  void readParams(HostNode& node, const Value& params) { readValues(params, {.node = node}); }
  void readValues(const Value& values, const ValueTarget& target);
  void readLinkValue(const Value& value, const ValueTarget& target, int32_t id);
  static void store(const ValueTarget& target, int32_t id, const GeData& value) {
    target.container ? target.node.setContainerValue(id, value) : target.node.setParameter(id, value);
  }
  void readTracks(HostNode& node, const Value& tracks) const;
  AnimationTrack readTrack(const Value& description) const;
  void readTag(HostObject& object, const Value& tag);
  std::unique_ptr<HostTag> makeTag(HostObject& object, const Value& tag);
  std::unique_ptr<HostTag> readPlainTag(const Value& tag);
  std::unique_ptr<TextureTag> readTextureTag(const Value& tag);
  void addRef(const Value& ref, Named named);
  uint64_t guid(const Value& description);
  enum class Accepts { objects, materials, either };
  // Records a link to resolve once every ref is known: `set` then receives what the ref `target`
  // names, which is of a kind `accepts` allows.
  void link(const Value& target, Accepts accepts, std::function<void(const Named&)> set);
  [[noreturn]] void failAt(const std::string& where, const std::string& what) const {
    throw SceneFileError(file_ + ": " + where + ": " + what);
  }

  BaseDocument& document_;
  const std::string& file_;
  const std::filesystem::path folder_;
  std::map<std::string, Named> refs_;
  std::set<uint64_t> guids_;
  // The document's frames per second, once read: frame numbers need it.
  std::optional<int32_t> fps_;
  // The host's active node space, set once the whole file is read.
  std::optional<std::string> nodeSpace_;
  // The selection in file order, filled as its refs are resolved.
  std::vector<HostObject*> selection_;
  // Links to set once every ref is known.
  std::vector<std::function<void()>> links_;
};

void SceneReader::read(const Value& root) {
  root.expectKeys({"format", "document", "materials", "objects"});
  const Value format = root.require("format");
  if (format.text() != formatName) format.fail("unknown format \"" + format.text() + "\" (expected \"zv-scene/1\")");
  if (auto document = root.get("document")) readDocument(*document);
  if (auto materials = root.get("materials")) materials->forEach([&](const Value& m) { readMaterial(m); });
  if (auto objects = root.get("objects")) {
    objects->forEach([&](const Value& object) { document_.insertObject(readObject(object, 1)); });
  }
  for (const auto& link : links_) link();
  document_.setSelectedObjects(std::move(selection_));
  if constexpr (hostHasNodeMaterials) {
    if (nodeSpace_) nodes::setActiveNodeSpace(*nodeSpace_);
  }
}

void SceneReader::readDocument(const Value& description) {
  description.expectKeys({"name", "unit", "view", "time", "render", "selection", "nodeSpace", "preview"});
  if (auto name = description.get("name")) {
    const std::string text = name->text();
    if (text.empty() || text.find('/') != std::string::npos) name->fail("expected a file name");
    document_.SetDocumentName(Filename(stringOf(text)));
  }
  if (auto unit = description.get("unit")) {
    unit->expectKeys({"code", "scale"});
    UnitScaleData data;
    data.unit = static_cast<int32_t>(unit->require("code").integer(1, 10));
    if (auto scale = unit->get("scale")) {
      data.scale = scale->number();
      if (data.scale <= 0) scale->fail("expected a scale above 0");
    }
    document_.SetParameter(documentUnitScale, GeData(data));
  }
  // Time first: the tracks of an inline editor camera may count frames.
  if (auto times = description.get("time")) readTimes(*times);
  if (auto view = description.get("view"); view && !view->isNull()) readView(*view);
  if (auto render = description.get("render"); render && !render->isNull()) {
    render->expectKeys({"width", "height"});
    document_.setRenderSettings(
        RenderSettings{.width = static_cast<int32_t>(render->require("width").integer(1, INT32_MAX)),
                       .height = static_cast<int32_t>(render->require("height").integer(1, INT32_MAX))});
  }
  if (auto selection = description.get("selection")) readSelection(*selection);
  if (auto preview = description.get("preview")) readPreview(*preview);
  if (auto space = description.get("nodeSpace")) {
    nodeSpace_ = space->text();
    if (nodeSpace_->empty()) space->fail("expected a node space id");
  }
}

void SceneReader::readPreview(const Value& preview) {
  auto bitmap = std::make_shared<HostBitmap>();
  const std::string file = scene_json::fileInFolder(folder_, preview.text());
  if (const BitmapStatus status = bitmap->load(Filename(stringOf(file))); !status) {
    preview.fail("the preview does not load: " + status.message());
  }
  document_.setPreviewBitmap(std::move(bitmap));
}

// fps first, as the times may count frames.
void SceneReader::readTimes(const Value& times) {
  times.expectKeys({"fps", "start", "end", "current"});
  if (auto fps = times.get("fps")) {
    fps_ = static_cast<int32_t>(fps->integer(1, INT32_MAX));
    document_.SetParameter(documentFps, GeData(*fps_));
  }
  std::optional<HostTime> start;
  if (auto given = times.get("start")) {
    start = readTime(*given);
    document_.SetParameter(documentMinTime, GeData(*start));
  }
  if (auto given = times.get("end")) {
    const HostTime end = readTime(*given);
    if (start && end < *start) given->fail("the range ends before it starts");
    document_.SetParameter(documentMaxTime, GeData(end));
  }
  if (auto current = times.get("current")) document_.setTime(readTime(*current));
}

// A number of frames at the document's fps, or {"num": n, "den": d} seconds.
HostTime SceneReader::readTime(const Value& time) const {
  if (time.json().is_number()) {
    if (!fps_) time.fail("a frame number needs the document's fps (document.time.fps)");
    return frameTime(time.number(), *fps_);
  }
  if (!time.json().is_object()) time.expected("a frame number or {\"num\": n, \"den\": d}");
  time.expectKeys({"num", "den"});
  const Value den = time.require("den");
  const HostTime result{time.require("num").number(), den.number()};
  if (result.den <= 0) den.fail("expected a denominator above 0");
  return result;
}

// The camera is a ref (resolved with the other links) or an object of its own: the editor camera.
void SceneReader::readView(const Value& view) {
  view.expectKeys({"displayFilter", "camera"});
  ViewSettings settings;
  if (auto filter = view.get("displayFilter")) {
    settings.displayFilter = static_cast<uint32_t>(filter->integer(0, UINT32_MAX));
  }
  const std::optional<Value> camera = view.get("camera");
  if (camera && camera->json().is_object()) {
    std::unique_ptr<HostObject> editor = readObject(*camera, 1);
    if (!isCameraObject(*editor)) camera->require("type").fail("the editor camera is a camera (5103 or 1057516)");
    settings.camera = document_.setEditorCamera(std::move(editor));
  } else if (camera) {
    if (!camera->json().is_string()) camera->expected("a ref or a camera object");
    link(*camera, Accepts::objects, [this](const Named& named) {
      ViewSettings resolved = *document_.activeView();
      resolved.camera = named.object;
      document_.setActiveView(resolved);
    });
  }
  document_.setActiveView(settings);
}

void SceneReader::readSelection(const Value& selection) {
  std::set<std::string> named;
  selection.forEach([&](const Value& ref) {
    if (!named.insert(ref.text()).second) ref.fail("\"" + ref.text() + "\" is selected twice");
    link(ref, Accepts::objects, [this](const Named& object) { selection_.push_back(object.object); });
  });
}

void SceneReader::readMaterial(const Value& description) {
  description.expectKeys(
      {"ref", "name", "type", "key", "params", "container", "channels", "layers", "branches", "graphs"});
  std::unique_ptr<HostMaterial> material = makeMaterial(description);
  if (auto key = description.get("key")) material->setUniqueData(materialKeyApplication, key->text());
  addRef(description.require("ref"), {.material = material.get()});
  if (auto params = description.get("params")) readValues(*params, {.node = *material, .material = material.get()});
  if (auto container = description.get("container")) {
    readValues(*container, {.node = *material, .container = true, .material = material.get()});
  }
  // A node material carries graphs instead of channels and layers (host_material.h).
  for (const char* standardOnly : {"channels", "layers"}) {
    const std::optional<Value> given = description.get(standardOnly);
    if (given && !material->isOfType(materialStandard)) {
      given->fail(std::string(standardOnly) + " belong to standard materials (5703)");
    }
    if (given && material->isNodeMaterial()) given->fail(std::string(standardOnly) + " and graphs exclude each other");
  }
  if (auto channels = description.get("channels")) readChannels(*material, *channels);
  if (auto layers = description.get("layers")) readLayers(*material, *layers);
  if (auto branches = description.get("branches")) scene_json::readBranches(*material, *branches, graphContext());
  document_.addMaterial(std::move(material));
}

// A plain material, or with "graphs" a node material holding them.
std::unique_ptr<HostMaterial> SceneReader::makeMaterial(const Value& description) {
  const std::optional<Value> name = description.get("name");
  const std::optional<Value> type = description.get("type");
  String text = stringOf(name ? name->text() : std::string());
  const int32_t id = type ? type->int32() : materialStandard;
  const std::optional<Value> graphs = description.get("graphs");
  // A host without node materials (R23) opens them as the standard materials they are, as it
  // opens a document made by a later version.
  if (!graphs || !hostHasNodeMaterials) return std::make_unique<HostMaterial>(std::move(text), id);
  if constexpr (hostHasNodeMaterials) {
    if (id != materialStandard) {
      graphs->fail("graphs belong to node materials, of type 5703 (not " + std::to_string(id) + ")");
    }
    auto material = std::make_unique<nodes::NodeMaterial>(std::move(text));
    scene_json::readGraphs(*material, *graphs, graphContext());
    return material;
  }
}

// {"<id>": {"on": bool, "shader": shader}}, "on" required.
void SceneReader::readChannels(HostMaterial& material, const Value& channels) {
  channels.forEachMember([&](const std::string& key, const Value& channel) {
    const auto id = static_cast<int32_t>(wholeNumber(channel, key, 0, lastChannel, "channel ids are 0 to 13"));
    channel.expectKeys({"on", "shader"});
    material.setChannelState(id, channel.require("on").boolean());
    if (auto shader = channel.get("shader")) material.setChannelShader(id, readShader(material, *shader, 1));
  });
}

// [{"id": n, "params": {"<offset>": value}}]: the params lie at the layer's base plus the offset.
void SceneReader::readLayers(HostMaterial& material, const Value& layers) {
  layers.forEach([&](const Value& layer) {
    layer.expectKeys({"id", "params"});
    const Value id = layer.require("id");
    const auto made = static_cast<int32_t>(id.integer(0, maxLayerId));
    for (const ReflectanceLayer& earlier : material.reflectanceLayers()) {
      if (earlier.id == made) id.fail("the layer id " + std::to_string(made) + " is used twice");
    }
    const int32_t base = material.addReflectanceLayer(made).base();
    if (auto params = layer.get("params")) {
      readValues(*params, {.node = material, .base = base, .maxId = 511, .material = &material});
    }
  });
}

// A shader, added to `material`; a type name makes a procedural shader, a type id any other.
HostShader* SceneReader::readShader(HostMaterial& material, const Value& description, int depth) {
  if (depth > maxNesting) description.fail("shaders nest deeper than " + std::to_string(maxNesting) + " levels");
  description.expectKeys({"type", "name", "params", "container", "file", "procedural", "failPrepare", "transform"});
  HostShader& shader = *material.addShader(makeShader(description));
  if (auto name = description.get("name")) shader.setName(stringOf(name->text()));
  if (auto fail = description.get("failPrepare")) shader.setFailPrepare(fail->boolean());
  if (auto params = description.get("params")) {
    readValues(*params, {.node = shader, .material = &material, .depth = depth});
  }
  if (auto container = description.get("container")) {
    readValues(*container, {.node = shader, .container = true, .material = &material, .depth = depth});
  }
  if (auto file = description.get("file")) readShaderFile(shader, *file);
  if (auto transform = description.get("transform")) readUvTransform(material, shader, *transform);
  return &shader;
}

std::unique_ptr<HostShader> SceneReader::makeShader(const Value& description) {
  const Value type = description.require("type");
  const std::optional<Value> procedural = description.get("procedural");
  if (!type.json().is_string()) {
    const int32_t id = type.int32();
    if (const auto own = builtInShaders.find(id); own != builtInShaders.end()) {
      type.fail("shader " + std::to_string(id) + " is written as " + std::string(own->second));
    }
    if (procedural) procedural->fail("only checker, gradientU, solid and noise shaders are procedural");
    return std::make_unique<HostShader>(id);
  }
  const auto named = proceduralNames.find(type.text());
  if (named == proceduralNames.end()) {
    type.fail("unknown shader type \"" + type.text() + "\" (checker, gradientU, solid, noise, or a type id)");
  }
  ProceduralSettings settings{.kind = named->second.kind};
  if (!procedural) return std::make_unique<ProceduralShader>(settings);
  switch (settings.kind) {
    case ProceduralKind::Checker: procedural->expectKeys({"colors", "cells"}); break;
    case ProceduralKind::Noise: procedural->expectKeys({"colors", "cells", "seed"}); break;
    default: procedural->expectKeys({"colors"});
  }
  if (auto colors = procedural->get("colors")) {
    const size_t wanted = named->second.colors;
    if (colors->size() != wanted) colors->expected(wanted == 1 ? "one colour" : "two colours");
    settings.a = colors->at(0).vector();
    if (wanted == 2) settings.b = colors->at(1).vector();
  }
  if (auto given = procedural->get("cells")) settings.cells = static_cast<int32_t>(given->integer(1, maxCells));
  if (auto given = procedural->get("seed")) settings.seed = static_cast<uint32_t>(given->integer(0, UINT32_MAX));
  return std::make_unique<ProceduralShader>(settings);
}

// The file shaders' file name; a relative one lies in the scene file's folder.
void SceneReader::readShaderFile(HostShader& shader, const Value& file) const {
  const Filename name(stringOf(scene_json::fileInFolder(folder_, file.text())));
  if (shader.isOfType(shaderBitmap)) {
    shader.setParameter(bitmapFile, GeData(name));
  } else if (shader.isOfType(shaderSampler)) {
    shader.setParameter(samplerFile, GeData(name));
  } else if (shader.isOfType(shaderImageTexture)) {
    shader.setContainerValue(imageTextureFile, GeData(name));
  } else {
    file.fail("only bitmap (5833), image texture (1029508) and sampler (1036473) shaders hold a file");
  }
}

// {"angle": degrees, "tiling": [u, v], "offset": [u, v]}: a UV transform linked in container 1110.
void SceneReader::readUvTransform(HostMaterial& material, HostShader& texture, const Value& transform) {
  if (!texture.isOfType(shaderImageTexture)) transform.fail("only image texture shaders (1029508) have a transform");
  const auto* container = texture.container();
  if (container && container->count(imageTextureUv)) transform.fail("give \"transform\" or container 1110, not both");
  transform.expectKeys({"angle", "tiling", "offset"});
  UvPlacement placement;
  if (auto angle = transform.get("angle")) placement.angle = radians(angle->number());
  if (auto tiling = transform.get("tiling")) {
    const std::array<double, 2> uv = tiling->pair();
    placement.tilingU = uv[0];
    placement.tilingV = uv[1];
  }
  if (auto offset = transform.get("offset")) {
    const std::array<double, 2> uv = offset->pair();
    placement.offsetU = uv[0];
    placement.offsetV = uv[1];
  }
  HostShader* made = material.addShader(std::make_unique<UvTransform>(placement));
  texture.setContainerValue(imageTextureUv, GeData(LinkValue{made}));
}

std::unique_ptr<HostObject> SceneReader::readObject(const Value& description, int depth) {
  if (depth > maxNesting) description.fail("objects nest deeper than " + std::to_string(maxNesting) + " levels");
  description.expectKeys({"ref", "name", "type", "guid", "enabled", "render", "filterBits", "deformer", "control",
                          "matrix", "params", "tracks", "points", "polygons", "tags", "children", "cache",
                          "deformCache", "origin", "dirty"});
  const std::optional<Value> name = description.get("name");
  auto object = std::make_unique<HostObject>(objectType(description.require("type")),
                                             stringOf(name ? name->text() : std::string()), guid(description));
  if (auto ref = description.get("ref")) addRef(*ref, {.object = object.get()});
  readFlags(*object, description);
  if (auto matrix = description.get("matrix")) object->setLocalMatrix(readMatrix(*matrix));
  if (auto params = description.get("params")) {
    if (auto enabled = params->get(std::to_string(objectEnabled))) enabled->fail("set \"enabled\" instead");
    readParams(*object, *params);
  }
  if (auto tracks = description.get("tracks")) readTracks(*object, *tracks);
  readGeometry(*object, description);
  if (auto tags = description.get("tags")) tags->forEach([&](const Value& tag) { readTag(*object, tag); });
  if (auto children = description.get("children")) {
    children->forEach([&](const Value& child) { object->appendChild(readObject(child, depth + 1)); });
  }
  if (auto cache = description.get("cache")) object->setCache(readObject(*cache, depth + 1));
  if (auto cache = description.get("deformCache")) object->setDeformCache(readObject(*cache, depth + 1));
  if (auto origin = description.get("origin")) {
    link(*origin, Accepts::objects, [copy = object.get()](const Named& named) { copy->setOrigin(named.object); });
  }
  if (auto dirty = description.get("dirty")) {
    for (int64_t n = dirty->integer(0, maxDirty); n > 0; --n) object->raiseDirty(dirtyData);
  }
  return object;
}

void SceneReader::readFlags(HostObject& object, const Value& description) {
  // Set on every object: the conversion reads it, and a host object always has it.
  int32_t enabled = 1;
  if (auto given = description.get("enabled")) {
    if (!given->json().is_boolean() && !given->json().is_number_integer()) {
      given->fail("expected true, false or an integer");
    }
    enabled = given->json().is_boolean() ? given->boolean() : given->int32();
  }
  object.setParameter(objectEnabled, GeData(enabled));
  if (auto render = description.get("render")) {
    static const std::map<std::string, RenderMode, std::less<>> modes = {
        {"on", RenderMode::On}, {"off", RenderMode::Off}, {"default", RenderMode::Undefined}};
    const std::string mode = render->text();
    const auto found = modes.find(mode);
    if (found == modes.end()) render->fail("expected \"on\", \"off\" or \"default\", not \"" + mode + "\"");
    object.setRenderMode(found->second);
  }
  if (auto bits = description.get("filterBits")) {
    object.setFilterCategories(static_cast<uint32_t>(bits->integer(0, UINT32_MAX)));
  }
  if (auto deformer = description.get("deformer"); deformer && deformer->boolean()) {
    object.setInfo(object.info() | infoDeformer);
  }
  if (auto control = description.get("control")) object.setBit(bitControlObject, control->boolean());
}

void SceneReader::readValues(const Value& values, const ValueTarget& target) {
  const bool layer = target.base != 0;  // no layer's base is 0
  const char* const rule = layer ? "layer parameter offsets are 0 to 511" : "parameter ids are 32-bit integers";
  values.forEachMember([&](const std::string& key, const Value& value) {
    const auto id =
        static_cast<int32_t>(target.base + wholeNumber(value, key, layer ? 0 : INT32_MIN, target.maxId, rule));
    const Json& json = value.json();
    if (json.is_number_integer()) {
      store(target, id, GeData(value.int32()));
    } else if (json.is_number()) {
      store(target, id, GeData(value.number()));
    } else if (json.is_string()) {
      store(target, id, GeData(stringOf(value.text())));
    } else if (json.is_array()) {
      store(target, id, GeData(value.vector()));
    } else if (json.is_object()) {
      readLinkValue(value, target, id);
    } else {
      value.expected(target.material ? "a number, [x, y, z], a string, {\"link\": ...} or {\"shader\": ...}"
                                     : "a number, [x, y, z], a string or {\"link\": ...}");
    }
  });
}

// {"link": ref or null}, or in a material {"shader": shader}.
void SceneReader::readLinkValue(const Value& value, const ValueTarget& target, int32_t id) {
  if (!target.material) value.expectKeys({"link"});
  value.expectKeys({"link", "shader"});
  if (value.has("link") == value.has("shader")) value.fail("expected either \"link\" or \"shader\"");
  if (auto shader = value.get("shader")) {
    store(target, id, GeData(LinkValue{readShader(*target.material, *shader, target.depth + 1)}));
    return;
  }
  const Value linked = value.require("link");
  // A null link is a record pointing nowhere; a ref is set once every ref is known.
  store(target, id, GeData(LinkValue{}));
  if (!linked.isNull()) {
    link(linked, Accepts::either, [target, id](const Named& named) {
      HostNode* node = named.object ? static_cast<HostNode*>(named.object) : named.material;
      store(target, id, GeData(LinkValue{node}));
    });
  }
}

void SceneReader::readTag(HostObject& object, const Value& tag) {
  std::unique_ptr<HostTag> made = makeTag(object, tag);
  if (auto tracks = tag.get("tracks")) readTracks(*made, *tracks);
  object.addTag(std::move(made));
}

std::unique_ptr<HostTag> SceneReader::makeTag(HostObject& object, const Value& tag) {
  const Value type = tag.require("type");
  if (!type.json().is_string()) return readPlainTag(tag);
  const std::string kind = type.text();
  if (kind == "texture") return readTextureTag(tag);
  if (kind == "uvw") {
    tag.expectKeys({"type", "uv", "tracks"});
    auto uvw = std::make_unique<UvwTag>();
    uvw->corners = readCorners(tag.require("uv"), object);
    return uvw;
  }
  if (kind == "normal") {
    tag.expectKeys({"type", "normals", "tracks"});
    auto normals = std::make_unique<NormalTag>();
    normals->normals = readCorners(tag.require("normals"), object);
    return normals;
  }
  if (kind == "polySelection") return readSelectionTag(tag);
  if (kind == "phong") return readPhongTag(tag);
  type.fail("unknown tag type \"" + kind + "\" (texture, uvw, normal, polySelection, phong, or a type id)");
}

// A tag of any other type, by id: a plain node with parameters (a target tag, a renderer's tag).
std::unique_ptr<HostTag> SceneReader::readPlainTag(const Value& tag) {
  tag.expectKeys({"type", "params", "tracks"});
  const Value type = tag.require("type");
  const int32_t id = type.int32();
  if (const auto own = builtInTags.find(id); own != builtInTags.end()) {
    type.fail("tag " + std::to_string(id) + " is written as " + std::string(own->second));
  }
  auto plain = std::make_unique<HostTag>(id);
  if (auto params = tag.get("params")) readParams(*plain, *params);
  return plain;
}

// One track per target and node, as the host keeps them.
void SceneReader::readTracks(HostNode& node, const Value& tracks) const {
  std::set<std::pair<TrackTarget, int32_t>> targets;
  tracks.forEach([&](const Value& description) {
    AnimationTrack track = readTrack(description);
    if (!targets.emplace(track.target, track.parameterId).second) {
      description.require("target").fail("a second track for this target");
    }
    node.addTrack(std::move(track));
  });
}

AnimationTrack SceneReader::readTrack(const Value& description) const {
  description.expectKeys({"target", "keys"});
  AnimationTrack track;
  const Value target = description.require("target");
  if (target.json().is_string()) {
    const auto found = trackTargets.find(target.text());
    if (found == trackTargets.end()) {
      target.fail("unknown track target \"" + target.text() +
                  "\" (pos.x/y/z, rot.h/p/b, scale.x/y/z or a parameter id)");
    }
    track.target = found->second;
  } else {
    track.parameterId = target.int32();
  }
  // The file gives rotations in degrees; tracks hold radians.
  const bool rotation = track.target == TrackTarget::RotationH || track.target == TrackTarget::RotationP ||
                        track.target == TrackTarget::RotationB;
  const Value keys = description.require("keys");
  if (keys.size() == 0) keys.fail("a track needs at least one key");
  keys.forEach([&](const Value& key) {
    key.expectKeys({"frame", "time", "value"});
    const std::optional<Value> frame = key.get("frame");
    const std::optional<Value> time = key.get("time");
    if (frame.has_value() == time.has_value()) key.fail("expected either \"frame\" or \"time\"");
    if (frame && !frame->json().is_number()) frame->expected("a number");
    if (time && !time->json().is_object()) time->expected("{\"num\": n, \"den\": d}");
    const double value = key.require("value").number();
    const TrackKey made{readTime(frame ? *frame : *time), rotation ? radians(value) : value};
    if (!track.keys.empty() && made.time.seconds() <= track.keys.back().time.seconds()) {
      key.fail("keys must be in strictly ascending time");
    }
    track.keys.push_back(made);
  });
  return track;
}

std::unique_ptr<TextureTag> SceneReader::readTextureTag(const Value& tag) {
  tag.expectKeys({"type", "material", "selection", "offset", "tiling", "noContainer", "tracks"});
  auto texture = std::make_unique<TextureTag>();
  if (auto material = tag.get("material")) {
    texture->setParameter(textureMaterialLink, GeData(LinkValue{}));
    if (!material->isNull()) {
      link(*material, Accepts::materials,
           [held = texture.get()](const Named& named) { held->setMaterial(named.material); });
    }
  }
  if (auto selection = tag.get("selection")) texture->setRestriction(stringOf(selection->text()));
  const std::optional<Value> offset = tag.get("offset");
  const std::optional<Value> tiling = tag.get("tiling");
  if (auto none = tag.get("noContainer"); none && none->boolean()) {
    if (offset || tiling) none->fail("a tag without a container has no offset or tiling");
    return texture;
  }
  const std::array<double, 2> shift = offset ? offset->pair() : std::array<double, 2>{0, 0};
  const std::array<double, 2> tiles = tiling ? tiling->pair() : std::array<double, 2>{1, 1};
  texture->setPlacement(shift[0], shift[1], tiles[0], tiles[1]);
  return texture;
}

void SceneReader::addRef(const Value& ref, Named named) {
  const std::string text = ref.text();
  if (text.empty()) ref.fail("empty ref");
  if (!refs_.emplace(text, named).second) ref.fail("the ref \"" + text + "\" is used twice");
}

// An optional "guid" of 1 to 16 hex digits; 0 (absent) draws a fresh one.
uint64_t SceneReader::guid(const Value& description) {
  const std::optional<Value> given = description.get("guid");
  if (!given) return 0;
  const std::string text = given->text();
  uint64_t guid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), guid, 16);
  if (text.empty() || text.size() > 16 || error != std::errc() || end != text.data() + text.size()) {
    given->fail("expected 1 to 16 hex digits, not \"" + text + "\"");
  }
  if (guid == 0) given->fail("the guid must not be 0");
  if (!guids_.insert(guid).second) given->fail("the guid " + text + " is used twice");
  return guid;
}

void SceneReader::link(const Value& target, Accepts accepts, std::function<void(const Named&)> set) {
  links_.push_back([this, ref = target.text(), where = target.path(), accepts, set = std::move(set)] {
    const auto found = refs_.find(ref);
    if (found == refs_.end()) {
      static constexpr const char* wanted[] = {"object", "material", "object or material"};  // by Accepts
      failAt(where, std::string("no ") + wanted[static_cast<int>(accepts)] + " has the ref \"" + ref + "\"");
    }
    const Named& named = found->second;
    if ((accepts == Accepts::objects && !named.object) || (accepts == Accepts::materials && !named.material)) {
      failAt(where,
             "\"" + ref + "\" names " + (named.object ? "an object, not a material" : "a material, not an object"));
    }
    set(named);
  });
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SceneFileError(path.string() + ": cannot be read");
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw SceneFileError(path.string() + ": cannot be read");
  return std::move(content).str();
}

// nlohmann's message without its "[json.exception.parse_error.101] " tag.
std::string withoutTag(const std::string& message) {
  const size_t end = message.rfind("] ", message.find(' '));
  return !message.empty() && message.front() == '[' && end != std::string::npos ? message.substr(end + 2) : message;
}

Json parse(const std::string& text, const std::string& file) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& error) {
    // The message quotes the bytes last read, which may be the ill-formed UTF-8 it reports.
    std::string what = withoutTag(error.what());
    std::replace_if(
        what.begin(), what.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }, '?');
    throw SceneFileError(file + ": byte " + std::to_string(error.byte) + ": " + what);
  } catch (const Json::exception& error) {
    throw SceneFileError(file + ": " + withoutTag(error.what()));
  }
}

}  // namespace

std::unique_ptr<BaseDocument> loadJsonScene(const std::filesystem::path& path) {
  const std::string file = path.filename().string();
  const Json root = parse(readFile(path), file);
  auto document = std::make_unique<BaseDocument>(Filename(stringOf(file)));
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
  document->SetDocumentPath(Filename(stringOf(folder.string())));
  SceneReader(*document, file, folder).read(Value(root, file));
  return document;
}

}  // namespace cinema
