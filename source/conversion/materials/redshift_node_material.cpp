// The Redshift node-material converter: find the graph's output node by the prefix of its id, read
// a fixed list of its input ports per kind, and follow textured ports back to their sampler nodes.
//
// Each port reader works on one "main" port (a colour or a value) and sometimes a weight port:
//   value effect  the port's value (times the weight) into the record's field;
//   texture       a sampler found upstream of the main port overrides the field with its
//                 textured value (white, 1, 0...) and adds a slot for the sampler.
// The walks over nodes, ports and invert chains keep the set of what they visited, so a graph
// whose wires or children loop back still ends.
#include "conversion/materials/redshift_node_material.h"

#include <cassert>
#include <string>
#include <unordered_set>
#include <vector>

#include "conversion/materials/corona_material.h"
#include "conversion/units.h"
#include "diagnostic_output.h"
#include "host_text.h"
#include "host_version.h"
#include "session/sync_session.h"
#include "texture_paths.h"

namespace Zv::conversion {
namespace {

using cinema::Vec3;
using cinema::nodes::Graph;
using cinema::nodes::Id;
using cinema::nodes::Node;
using cinema::nodes::Port;
using cinema::nodes::Value;
using cinema::nodes::Vector2;

// What this build's host answers port values through, and the wire mask its connection query
// takes for "every wire kind" (both named by the host's node interface of that version).
constexpr const char* valueAttribute =
    cinema::hostVersion >= 2025 ? cinema::nodes::effectiveValueAttribute : cinema::nodes::constantAttribute;
constexpr uint64_t allWires =
    cinema::hostVersion >= 2025 ? cinema::nodes::allWiresMask2025 : cinema::nodes::allWiresMask;
constexpr int32_t incomingDirection = 0, arrivingWires = 1;

Id redshiftId(const char* lastParts) {
  return Id::intern(std::string("com.redshift3d.redshift4c4d.nodes.core.") + lastParts);
}

// "Id: <id>" for every node the output-node search visits. The builds for S24 and 2023 print it
// with the position the host's own adapter used.
void printVisited(const Node& node) {
  const cinema::String line("Id: " + node.id());
  if constexpr (cinema::hostVersion >= 2025) {
    cinema::printDiagnostic(line);
  } else {
    cinema::printDiagnostic(line, "redshift_material_adapter", 625);
  }
}

// A read that fails, or a value of another type, gives zero.
template <typename T>
T valueOr(const cinema::nodes::ValueRead& read, T zero) {
  if (!read.ok) return zero;
  const T* value = std::get_if<T>(&read.value);
  return value ? *value : zero;
}

Vec3 readColor(const Port& port) { return valueOr(port.read(valueAttribute), Vec3{0, 0, 0}); }
double readFloatOrZero(const Port& port) { return readFloatPort(port).value_or(0.0); }
double mean(const Vec3& c) { return (c.x + c.y + c.z) / 3.0; }

// Adds the slot of a texture found upstream of a port: the sampler's own strategy, nothing mixed.
void addSamplerTexture(ZvMaterial& record, const ConverterContext& context, TextureSlotId slot, const Node& sampler,
                       bool inverted) {
  TextureChannel channel;
  channel.source = context.source;
  channel.samplerNode = &sampler;
  channel.exportSampler = exportNodeSampler;
  channel.inverted = inverted;
  channel.color = {0, 0, 0};
  record.addChannelTexture(*context.session, slot, channel);
}

// A weight: `absent` without a weight port, else the port's value; nothing when the read fails,
// which ends the reader set.
std::optional<double> readWeight(const Node& node, const Id* weightId, double absent) {
  const Port* weight = weightId ? findPortById(node, *weightId) : nullptr;
  return weight ? readFloatPort(*weight) : std::optional<double>(absent);
}

bool readBaseColor(ZvMaterial& record, const ConverterContext& context, const Node& node, Id colorId,
                   const Id* weightId) {
  const Port* color = findPortById(node, colorId);
  if (!color) return true;
  const std::optional<double> w = readWeight(node, weightId, 1.0);
  if (!w) return false;
  const Vec3 c = readColor(*color);
  record.diffuseColor = toHexColor({c.x * *w, c.y * *w, c.z * *w});
  bool inverted = false;
  if (const Node* sampler = followTextureConnection(*color, &inverted)) {
    record.diffuseColor = u"#FFFFFF";
    addSamplerTexture(record, context, 0, *sampler, inverted);
  } else if (record.diffuseColor == u"#000000") {
    record.diffuseColor = u"#FFFFFF";  // a black base reads as unset: the renderer's white
  }
  return true;
}

bool readSpecular(ZvMaterial& record, const ConverterContext& context, const Node& node, Id colorId, Id weightId) {
  const Port* color = findPortById(node, colorId);
  if (!color) return true;
  const std::optional<double> w = readWeight(node, &weightId, 1.0);
  if (!w) return false;
  record.specular = clampToFloat(mean(readColor(*color)) * *w);
  bool inverted = false;
  if (const Node* sampler = followTextureConnection(*color, &inverted)) {
    record.specular = clampToFloat(*w);
    addSamplerTexture(record, context, 1, *sampler, inverted);
  }
  return true;
}

// A gloss port holds 1 - roughness, so its value and its texture are both turned over.
bool readRoughness(ZvMaterial& record, const ConverterContext& context, const Node& node, Id portId, bool gloss) {
  const Port* port = findPortById(node, portId);
  if (!port) return true;
  const double value = readFloatOrZero(*port);
  record.roughness = clampToFloat(gloss ? 1.0 - value : value);
  bool inverted = false;
  if (const Node* sampler = followTextureConnection(*port, &inverted)) {
    record.roughness = 1.0f;
    addSamplerTexture(record, context, 2, *sampler, gloss ? !inverted : inverted);
  }
  return true;
}

bool readMetalness(ZvMaterial& record, const ConverterContext& context, const Node& node, Id portId) {
  const Port* port = findPortById(node, portId);
  if (!port) return true;
  record.metallic = clampToFloat(readFloatOrZero(*port));
  bool inverted = false;
  if (const Node* sampler = followTextureConnection(*port, &inverted)) {
    record.metallic = 1.0f;
    addSamplerTexture(record, context, 3, *sampler, inverted);
  }
  return true;
}

// Refraction lets light through: its texture is an opacity mask turned over.
bool readRefraction(ZvMaterial& record, const ConverterContext& context, const Node& node, Id colorId, Id weightId,
                    Id iorId) {
  const Port* color = findPortById(node, colorId);
  if (!color) return true;
  const std::optional<double> w = readWeight(node, &weightId, 0.0);
  if (!w) return false;
  record.opacity = clampToFloat(1.0 - mean(readColor(*color)) * *w);
  bool inverted = false;
  if (const Node* sampler = followTextureConnection(*color, &inverted)) {
    record.opacity = 0.0f;
    addSamplerTexture(record, context, 9, *sampler, !inverted);
  }
  if (record.opacity < 1.0f) {
    record.materialType = 1;
    if (const Port* ior = findPortById(node, iorId)) record.ior = clampToFloat(readFloatOrZero(*ior));
  }
  return true;
}

// Only a texture counts: the opacity colour itself is not read.
bool readOpacity(ZvMaterial& record, const ConverterContext& context, const Node& node, Id portId) {
  const Port* port = findPortById(node, portId);
  if (!port) return true;
  bool inverted = false;
  if (const Node* sampler = followTextureConnection(*port, &inverted)) {
    record.materialType = 6;
    addSamplerTexture(record, context, 9, *sampler, inverted);
  }
  return true;
}

bool readEmission(ZvMaterial& record, const ConverterContext& context, const Node& node, Id colorId, Id weightId) {
  const Port* color = findPortById(node, colorId);
  if (!color) return true;
  const std::optional<double> w = readWeight(node, &weightId, 1.0);
  if (!w) return false;
  record.emissiveColor = toHexColor(readColor(*color));
  record.emissiveStrength = clampToFloat(*w);
  record.emissiveOn = record.emissiveStrength > 0.0f;
  bool inverted = false;
  if (const Node* sampler = followTextureConnection(*color, &inverted)) {
    record.emissiveColor = u"#FFFFFF";
    addSamplerTexture(record, context, 6, *sampler, inverted);
  }
  return true;
}

bool readBump(ZvMaterial& record, const ConverterContext& context, const Node& node, Id portId) {
  const Port* port = findPortById(node, portId);
  if (!port) return true;
  bool inverted = false;
  if (const Node* sampler = followTextureConnection(*port, &inverted)) {
    record.bumpStrength = 1.0f;
    addSamplerTexture(record, context, 4, *sampler, inverted);
  }
  return true;
}

// The ports of the two surface kinds, which read the same channels under different ids.
struct SurfacePorts {
  Id baseColor, baseWeight, specularColor, specularWeight, roughness, metalness;
  Id refractionColor, refractionWeight, refractionIor, opacity, emissionColor, emissionWeight, bump;
};

bool readSurfaceKind(ZvMaterial& record, const ConverterContext& context, const Node& node, const SurfacePorts& p) {
  return readBaseColor(record, context, node, p.baseColor, &p.baseWeight) &&
         readSpecular(record, context, node, p.specularColor, p.specularWeight) &&
         readRoughness(record, context, node, p.roughness, false) &&
         readMetalness(record, context, node, p.metalness) &&
         readRefraction(record, context, node, p.refractionColor, p.refractionWeight, p.refractionIor) &&
         readOpacity(record, context, node, p.opacity) &&
         readEmission(record, context, node, p.emissionColor, p.emissionWeight) &&
         readBump(record, context, node, p.bump);
}

}  // namespace

const RedshiftPortIds& redshiftPortIds() {
  static const RedshiftPortIds ids{
      redshiftId("incandescent.alpha"),           redshiftId("carpaint.base_color"),
      redshiftId("standardmaterial.base_color"),  redshiftId("standardmaterial.base_color_weight"),
      redshiftId("carpaint.bump_input"),          redshiftId("material.bump_input"),
      redshiftId("standardmaterial.bump_input"),  redshiftId("incandescent.color"),
      redshiftId("incandescent.colormode"),       redshiftId("material.diffuse_color"),
      redshiftId("material.diffuse_weight"),      redshiftId("material.emission_color"),
      redshiftId("standardmaterial.emission_color"), redshiftId("material.emission_weight"),
      redshiftId("standardmaterial.emission_weight"), redshiftId("rsmathinvcolor.input"),
      redshiftId("incandescent.intensity"),       redshiftId("standardmaterial.metalness"),
      redshiftId("texturesampler.offset"),        redshiftId("material.opacity_color"),
      redshiftId("standardmaterial.opacity_color"), redshiftId("rsmathinvcolor.outcolor"),
      redshiftId("texturesampler.outcolor"),      Id::intern("path"),
      redshiftId("material.refl_color"),          redshiftId("standardmaterial.refl_color"),
      redshiftId("material.refl_ior"),            redshiftId("standardmaterial.refl_ior"),
      redshiftId("material.refl_metalness"),      redshiftId("material.refl_roughness"),
      redshiftId("standardmaterial.refl_roughness"), redshiftId("material.refl_weight"),
      redshiftId("standardmaterial.refl_weight"), redshiftId("material.refr_color"),
      redshiftId("standardmaterial.refr_color"),  redshiftId("material.refr_ior"),
      redshiftId("material.refr_weight"),         redshiftId("standardmaterial.refr_weight"),
      redshiftId("texturesampler.rotate"),        redshiftId("texturesampler.scale"),
      redshiftId("carpaint.spec_color"),          redshiftId("carpaint.spec_gloss"),
      redshiftId("carpaint.spec_weight"),         redshiftId("incandescent.temperature"),
  };
  return ids;
}

bool isRedshiftNodeMaterial(const cinema::HostMaterial& material) {
  return material.isNodeMaterial() && cinema::nodes::activeNodeSpace() == cinema::nodes::redshiftNodeSpace &&
         cinema::nodes::hasGraph(material, cinema::nodes::redshiftNodeSpace);
}

bool convertRedshiftNodes(ZvMaterial& record, const ConverterContext& context) {
  assert(context.session != nullptr && "the dispatcher converts within a session");
  recordMaterialType(*context.session, "redshift 3.5");
  if (!prepareMaterialRecord(record, context)) return false;
  if (const Graph* graph = cinema::nodes::graphOf(*context.source->material, cinema::nodes::redshiftNodeSpace)) {
    readRedshiftGraph(record, context, *graph);
  }
  return true;
}

bool readStandardMaterialKind(ZvMaterial& record, const ConverterContext& context, const Node& node) {
  const RedshiftPortIds& ids = redshiftPortIds();
  // The standard material's index of refraction is its reflection ior: it has no refraction one.
  return readSurfaceKind(record, context, node,
                         {ids.standardBaseColor, ids.standardBaseColorWeight, ids.standardReflColor,
                          ids.standardReflWeight, ids.standardReflRoughness, ids.standardMetalness,
                          ids.standardRefrColor, ids.standardRefrWeight, ids.standardReflIor,
                          ids.standardOpacityColor, ids.standardEmissionColor, ids.standardEmissionWeight,
                          ids.standardBumpInput});
}

bool readMaterialKind(ZvMaterial& record, const ConverterContext& context, const Node& node) {
  const RedshiftPortIds& ids = redshiftPortIds();
  return readSurfaceKind(record, context, node,
                         {ids.materialDiffuseColor, ids.materialDiffuseWeight, ids.materialReflColor,
                          ids.materialReflWeight, ids.materialReflRoughness, ids.materialReflMetalness,
                          ids.materialRefrColor, ids.materialRefrWeight, ids.materialRefrIor,
                          ids.materialOpacityColor, ids.materialEmissionColor, ids.materialEmissionWeight,
                          ids.materialBumpInput});
}

bool readIncandescentKind(ZvMaterial& record, const ConverterContext& context, const Node& node) {
  const RedshiftPortIds& ids = redshiftPortIds();
  return readEmission(record, context, node, ids.incandescentColor, ids.incandescentIntensity);
}

bool readCarPaintKind(ZvMaterial& record, const ConverterContext& context, const Node& node) {
  const RedshiftPortIds& ids = redshiftPortIds();
  const bool complete = readBaseColor(record, context, node, ids.carpaintBaseColor, nullptr) &&
                        readSpecular(record, context, node, ids.carpaintSpecColor, ids.carpaintSpecWeight) &&
                        readRoughness(record, context, node, ids.carpaintSpecGloss, true) &&
                        readBump(record, context, node, ids.carpaintBumpInput);
  if (complete) record.materialType = 3;
  return complete;
}

void readRedshiftGraph(ZvMaterial& record, const ConverterContext& context, const Graph& graph) {
  const Node* root = graph.root();
  if (!root || !root->valid()) return;
  // Searched in this order; the node kept is the last found, and the kinds rank the same way.
  enum Kind { standardMaterial, material, incandescent, carPaint, kindCount };
  constexpr const char* prefixes[kindCount] = {"standardmaterial@", "material@", "incandescent@", "carpaint@"};
  const Node* kept = nullptr;
  int found = -1;
  for (int kind = 0; kind < kindCount; ++kind) {
    if (const Node* node = findNodeByIdPrefix(*root, prefixes[kind])) {
      kept = node;
      found = kind;
    }
  }
  switch (found) {
    case carPaint: readCarPaintKind(record, context, *kept); break;
    case incandescent: readIncandescentKind(record, context, *kept); break;
    case material: readMaterialKind(record, context, *kept); break;
    case standardMaterial: readStandardMaterialKind(record, context, *kept); break;
    default: break;  // no output node: defaults and names
  }
}

const Node* findNodeByIdPrefix(const Node& node, std::string_view prefix) {
  std::vector<const Node*> pending{&node};
  std::unordered_set<const Node*> visited;
  while (!pending.empty()) {
    const Node* current = pending.back();
    pending.pop_back();
    if (!visited.insert(current).second) continue;
    printVisited(*current);
    if (std::string_view(current->id()).starts_with(prefix)) return current;
    const auto& children = current->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(child->get());
  }
  return nullptr;
}

const Port* findPortById(const Node& node, Id id) {
  std::vector<const Port*> pending;
  for (auto top = node.ports().rbegin(); top != node.ports().rend(); ++top) pending.push_back(top->get());
  std::unordered_set<const Port*> visited;
  while (!pending.empty()) {
    const Port* current = pending.back();
    pending.pop_back();
    if (!visited.insert(current).second) continue;
    if (current->id() == id) return current;
    const auto& children = current->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(child->get());
  }
  return nullptr;
}

// Each invert node on the path hands on to the wires of its own input; only the first one sets
// the flag, so a second invert does not turn it back. An input met again ends the path.
const Node* followTextureConnection(const Port& input, bool* inverted) {
  const RedshiftPortIds& ids = redshiftPortIds();
  std::unordered_set<const Port*> visited;
  for (const Port* current = &input; visited.insert(current).second; inverted = nullptr) {
    const Port* next = nullptr;
    for (const Port* source : current->connections(incomingDirection, allWires, arrivingWires)) {
      if (source->id() == ids.samplerOutcolor) return &source->node();
      if (source->id() != ids.invertOutcolor) continue;
      if (inverted) *inverted = true;
      const Port* invertInput = source->node().inputs().child(ids.invertInput);
      if (invertInput && invertInput->valid()) {
        next = invertInput;
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
  }
  return nullptr;
}

std::optional<double> readFloatPort(const Port& port) {
  const cinema::nodes::ValueRead read = port.read(valueAttribute);
  if (!read.ok) return std::nullopt;
  const double* value = std::get_if<double>(&read.value);
  return value ? *value : 0.0;
}

std::optional<Vector2> readVector2Port(const Port& port) {
  const cinema::nodes::ValueRead read = port.read(valueAttribute);
  if (!read.ok) return std::nullopt;
  const Vector2* value = std::get_if<Vector2>(&read.value);
  return value ? *value : Vector2{0, 0};
}

namespace {

// Places the slot by the sampler's scale, offset and rotation; false when a read fails.
bool readSamplerTransform(ZvTexture& slot, const Node& sampler) {
  const RedshiftPortIds& ids = redshiftPortIds();
  if (const Port* scale = findPortById(sampler, ids.samplerScale)) {
    const std::optional<Vector2> value = readVector2Port(*scale);
    if (!value) return false;
    slot.uTiling = clampToFloat((*value)[0]);
    slot.vTiling = clampToFloat((*value)[1]);
  }
  if (const Port* offset = findPortById(sampler, ids.samplerOffset)) {
    const std::optional<Vector2> value = readVector2Port(*offset);
    if (!value) return false;
    slot.xMove = clampToFloat((*value)[0]);
    slot.yMove = clampToFloat((*value)[1]);
  }
  if (const Port* rotate = findPortById(sampler, ids.samplerRotate)) {
    const std::optional<double> value = readFloatPort(*rotate);
    if (!value) return false;
    slot.uvAngle = clampToFloat(*value);
  }
  return true;
}

}  // namespace

// The image stays where it lies: sourceFile is the resolved original, not a copy in the cache
// folder, and useDerivedFile and localUv stay off, so the slot names that file and its placement
// values are not sent.
bool exportNodeSampler(SyncSession& session, ZvTexture& slot, const TextureChannel& channel) {
  slot.hasImage = false;
  if (channel.shader || channel.pathNode || !channel.samplerNode) return true;
  const Node& sampler = *channel.samplerNode;
  slot.inverted = channel.inverted;
  if (const Port* path = findPortById(sampler, redshiftPortIds().path)) {
    const std::string file = valueOr(path->read(valueAttribute), cinema::nodes::Url{}).path;
    const std::optional<cinema::Filename> image =
        cinema::resolveTexturePath(cinema::Filename(cinema::String(file)), session.documentFolder);
    if (!image) {
      cinema::printDiagnostic(cinema::String("Texture: file not found: \"" + file + "\" (material " +
                                             toUtf8String(channel.source->materialName) + ")"));
      return true;
    }
    slot.sourceFile = *image;
    const std::optional<std::string> name = unchangedImageFileName(slot, channel, *image);
    if (!name) return false;
    slot.derivedFile = cinema::Filename(cinema::String(*name));
    slot.hasImage = true;
  }
  if (!readSamplerTransform(slot, sampler)) slot.hasImage = false;
  return true;
}

}  // namespace Zv::conversion
