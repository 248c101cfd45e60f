// The classic Redshift material: a breadth-first walk over the material's shader graph to the
// first "Material" or "StandardMaterial" node, then that node's fixed parameters and its
// connected input ports. A port's rule says what the record gets for any source node, what it
// gets before the texture when the source is a "TextureSampler", and which slot the texture
// fills. The bump port differs: its texture lies one node further, behind a "BumpMap" node.
#include "conversion/materials/redshift_material.h"

#include <cassert>
#include <deque>
#include <new>
#include <span>

#include "conversion/materials/corona_material.h"
#include "conversion/materials/parameter_readers.h"
#include "conversion/textures/texture_files.h"
#include "conversion/units.h"
#include "host_material.h"

namespace Zv::conversion {
namespace {

using cinema::ShaderGraphNode;
using cinema::Vec3;

constexpr int32_t maxBranches = 20;

// Class names (parameter 1001).
constexpr char materialClass[] = "Material";
constexpr char standardClass[] = "StandardMaterial";
constexpr char samplerClass[] = "TextureSampler";
constexpr char bumpMapClass[] = "BumpMap";

// Parameters both material classes keep under the same ids.
constexpr int32_t diffuseColor = 10000, diffuseWeight = 10001;
constexpr int32_t specularColor = 10005, specularWeight = 10006;
constexpr int32_t roughnessValue = 10007;

// "Material" only.
constexpr int32_t emissionColor = 10060, emissionWeight = 10061;
constexpr int32_t refractionColor = 10019, refractionWeight = 10020;
constexpr int32_t metalMode = 10012, metalColor = 10013, metalValue = 10017, metalIor = 10018;
constexpr int32_t materialCutoutPort = 10059, materialBumpPort = 10062;

// "StandardMaterial" only.
constexpr int32_t standardEmissionColor = 10042, standardEmissionWeight = 10043;
constexpr int32_t standardOpacityColor = 10012, standardOpacityWeight = 10013;
constexpr int32_t standardMetalness = 10004;
constexpr int32_t standardCutoutPort = 10044, standardBumpPort = 10046;

// The "BumpMap" node's input that carries the texture.
constexpr int32_t bumpMapInput = 10000;

constexpr TextureSlotId slotDiffuse = 0, slotSpecular = 1, slotRoughness = 2, slotMetallic = 3, slotNormal = 4,
                        slotEmissive = 6, slotOpacity = 9;

bool isClass(const ShaderGraphNode& node, const char* name) {
  return node.parameter(cinema::shaderGraphClass).GetString() == cinema::String(name);
}

Vec3 weightedColor(const ShaderGraphNode& node, int32_t colorId, int32_t weightId) {
  return node.parameter(colorId).GetVector() * floatOf(node, weightId);
}

// (r + g + b) / 3 of the colour, times the weight.
double weightedMean(const ShaderGraphNode& node, int32_t colorId, double weight) {
  const Vec3 c = node.parameter(colorId).GetVector();
  return (c.x + c.y + c.z) / 3.0 * weight;
}

std::u16string greyOf(double value) { return toHexColor(Vec3{value, value, value}); }

// The node an input port is connected to, when it is a shader graph node; null otherwise.
const ShaderGraphNode* connectedNode(const ShaderGraphNode::InputPort* port) {
  if (port == nullptr || port->source == nullptr) return nullptr;
  return port->source->isOfType(cinema::shaderGraphNodeType) ? port->source : nullptr;
}

// A slot whose file and placement come from the sampler node.
void addSamplerTexture(ZvMaterial& record, const ConverterContext& context, TextureSlotId slot,
                       const ShaderGraphNode& sampler, bool mapOnly) {
  TextureChannel channel = neutralChannel(context.source, nullptr);
  channel.pathNode = &sampler;
  channel.mapOnly = mapOnly;
  record.addChannelTexture(*context.session, slot, channel);
}

// What a connected input port of a material node does. `always` runs for any source node;
// `beforeTexture` only for a sampler, just before its texture is added.
struct PortRule {
  int32_t mainId;
  TextureSlotId slot;
  bool mapOnly;
  void (*always)(ZvMaterial& record, const ShaderGraphNode& node);
  void (*beforeTexture)(ZvMaterial& record);
};

void diffuseGrey(ZvMaterial& r, const ShaderGraphNode& n) { r.diffuseColor = greyOf(floatOf(n, diffuseWeight)); }
void specularWeightOnly(ZvMaterial& r, const ShaderGraphNode& n) {
  r.specular = clampToFloat(floatOf(n, specularWeight));
}
void fullRoughness(ZvMaterial& r, const ShaderGraphNode&) { r.roughness = 1.0f; }
void fullMetallic(ZvMaterial& r, const ShaderGraphNode&) { r.metallic = 1.0f; }
void refractionWeightOnly(ZvMaterial& r, const ShaderGraphNode& n) {
  r.opacity = clampToFloat(1.0 - floatOf(n, refractionWeight));
}
void noOpacity(ZvMaterial& r, const ShaderGraphNode&) { r.opacity = 0.0f; }
void transparentType(ZvMaterial& r) { r.materialType = 1; }
void cutoutType(ZvMaterial& r) { r.materialType = 6; }

constexpr PortRule materialPorts[] = {
    {diffuseColor, slotDiffuse, false, diffuseGrey, nullptr},
    {specularColor, slotSpecular, false, specularWeightOnly, nullptr},
    {roughnessValue, slotRoughness, false, fullRoughness, nullptr},
    {metalValue, slotMetallic, false, fullMetallic, nullptr},
    {refractionColor, slotOpacity, false, refractionWeightOnly, nullptr},
    {materialCutoutPort, slotOpacity, true, nullptr, cutoutType},
    {emissionColor, slotEmissive, true, nullptr, nullptr},
};

constexpr PortRule standardPorts[] = {
    {diffuseColor, slotDiffuse, false, diffuseGrey, nullptr},
    {standardMetalness, slotMetallic, false, fullMetallic, nullptr},
    {specularColor, slotSpecular, false, specularWeightOnly, nullptr},
    {roughnessValue, slotRoughness, false, fullRoughness, nullptr},
    {standardOpacityColor, slotOpacity, false, noOpacity, transparentType},
    {standardEmissionColor, slotEmissive, true, nullptr, nullptr},
    {standardCutoutPort, slotOpacity, true, nullptr, cutoutType},
};

const PortRule* findRule(std::span<const PortRule> rules, int32_t mainId) {
  for (const PortRule& rule : rules) {
    if (rule.mainId == mainId) return &rule;
  }
  return nullptr;
}

// A bump texture lies behind a "BumpMap" node: each of its texture inputs fed by a sampler sets
// full strength and adds a normal slot. Anything else on the bump port adds nothing.
void readBump(ZvMaterial& record, const ConverterContext& context, const ShaderGraphNode& bumpMap) {
  if (!isClass(bumpMap, bumpMapClass)) return;
  for (int32_t index = 0; index < bumpMap.inputCount(); ++index) {
    const ShaderGraphNode::InputPort* port = bumpMap.input(index);
    if (port->mainId != bumpMapInput) continue;
    const ShaderGraphNode* sampler = connectedNode(port);
    if (sampler == nullptr || !isClass(*sampler, samplerClass)) continue;
    record.bumpStrength = 1.0f;
    addSamplerTexture(record, context, slotNormal, *sampler, false);
  }
}

// The connected ports in index order, so textures come out in port order.
void readPorts(ZvMaterial& record, const ConverterContext& context, const ShaderGraphNode& node,
               std::span<const PortRule> rules, int32_t bumpPort) {
  for (int32_t index = 0; index < node.inputCount(); ++index) {
    const ShaderGraphNode::InputPort* port = node.input(index);
    const ShaderGraphNode* source = connectedNode(port);
    if (source == nullptr) continue;
    if (port->mainId == bumpPort) {
      readBump(record, context, *source);
      continue;
    }
    const PortRule* rule = findRule(rules, port->mainId);
    if (rule == nullptr) continue;
    if (rule->always) rule->always(record, node);
    if (!isClass(*source, samplerClass)) continue;
    if (rule->beforeTexture) rule->beforeTexture(record);
    addSamplerTexture(record, context, rule->slot, *source, rule->mapOnly);
  }
}

// Diffuse, emission, roughness and specular, which both classes read alike.
void readSurface(ZvMaterial& record, const ShaderGraphNode& node, int32_t emissionColorId, int32_t emissionWeightId) {
  record.diffuseColor = toHexColor(weightedColor(node, diffuseColor, diffuseWeight));
  record.emissiveColor = toHexColor(node.parameter(emissionColorId).GetVector());
  record.emissiveStrength = clampToFloat(floatOf(node, emissionWeightId) * 0.5);
  record.emissiveOn = record.emissiveStrength > 0.0f;
  record.roughness = clampToFloat(floatOf(node, roughnessValue));
  record.specular = clampToFloat(weightedMean(node, specularColor, floatOf(node, specularWeight)));
}

// The "Material" class's metalness modes; any other mode leaves metallic alone.
void readMetalness(ZvMaterial& record, const ShaderGraphNode& node) {
  switch (node.parameter(metalMode).GetInt32()) {
    case 1:
      record.diffuseColor = toHexColor(node.parameter(metalColor).GetVector());
      record.metallic = clampToFloat(weightedMean(node, metalColor, 1.0));
      break;
    case 2: record.metallic = clampToFloat(floatOf(node, metalValue)); break;
    case 3: {
      const double ior = floatOf(node, metalIor);
      record.metallic = 1.0 <= ior && ior <= 3.0 ? 0.0f : 1.0f;
      break;
    }
    default: break;
  }
}

// Reads `node` when it is a material node; false once one was read, which ends the walk.
bool readNode(ZvMaterial& record, const ConverterContext& context, const ShaderGraphNode& node) {
  if (!node.isOfType(cinema::shaderGraphNodeType)) return true;
  if (isClass(node, materialClass)) return readRsMaterialNode(record, context, &node);
  if (isClass(node, standardClass)) return readRsStandardMaterialNode(record, context, &node);
  return true;
}

// The run from `node` over its following siblings, queueing their first children; false when
// the walk ends within it.
bool readRun(ZvMaterial& record, const ConverterContext& context, const ShaderGraphNode* node,
             std::deque<const ShaderGraphNode*>& queue) {
  for (; node != nullptr; node = node->next()) {
    if (!readNode(record, context, *node)) return false;
    if (node->down() == nullptr) continue;
    try {
      queue.push_back(node->down());
    } catch (const std::bad_alloc&) {
      return false;  // the levels not reached stay unread
    }
  }
  return true;
}

// Level by level: each queued node starts a run over itself and its following siblings, whose
// first children are queued for the next level.
void walkGraph(ZvMaterial& record, const ConverterContext& context, const ShaderGraphNode* start) {
  std::deque<const ShaderGraphNode*> queue;
  try {
    queue.push_back(start);
  } catch (const std::bad_alloc&) {
    return;
  }
  while (!queue.empty()) {
    const ShaderGraphNode* run = queue.front();
    queue.pop_front();
    if (!readRun(record, context, run, queue)) return;
  }
}

}  // namespace

const ShaderGraphNode* findNodeBranch(const cinema::HostMaterial& material) {
  cinema::BranchInfo branches[maxBranches];
  const int32_t count = material.branchInfo(branches, maxBranches);
  const cinema::BranchInfo* found = nullptr;
  for (int32_t index = 0; index < count; ++index) {
    if (branches[index].name == cinema::String("Node")) found = &branches[index];
  }
  if (found == nullptr || found->head == nullptr) return nullptr;
  return found->head->first();
}

bool readRsMaterialNode(ZvMaterial& record, const ConverterContext& context, const ShaderGraphNode* node) {
  if (node == nullptr) return true;
  readSurface(record, *node, emissionColor, emissionWeight);
  record.opacity = clampToFloat(1.0 - weightedMean(*node, refractionColor, floatOf(*node, refractionWeight)));
  readMetalness(record, *node);
  readPorts(record, context, *node, materialPorts, materialBumpPort);
  if (record.opacity < 1.0f) record.materialType = 1;  // wins over a cut-out set by port 10059
  return false;
}

bool readRsStandardMaterialNode(ZvMaterial& record, const ConverterContext& context, const ShaderGraphNode* node) {
  if (node == nullptr) return true;
  readSurface(record, *node, standardEmissionColor, standardEmissionWeight);
  record.opacity = clampToFloat(
      1.0 - weightedMean(*node, standardOpacityColor, floatOf(*node, standardOpacityWeight)));
  if (record.opacity < 1.0f) record.materialType = 1;
  record.metallic = clampToFloat(floatOf(*node, standardMetalness));
  readPorts(record, context, *node, standardPorts, standardBumpPort);  // the last type written stands
  return false;
}

bool convertRedshift(ZvMaterial& record, const ConverterContext& context) {
  assert(context.session != nullptr && "the dispatcher converts within a session");
  recordMaterialType(*context.session, "redshift 3.0");
  if (!prepareMaterialRecord(record, context)) return false;
  const ShaderGraphNode* element = findNodeBranch(*context.source->material);
  if (element != nullptr) walkGraph(record, context, element->down());
  return true;
}

}  // namespace Zv::conversion
