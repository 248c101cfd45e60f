/*
 * Fills a material record from a Corona material. convertCorona prepares the record, then runs one
 * reader for each layer that is switched on; a layer that is off leaves the prepared values in
 * place. The readers set plain values on the record and, where a shader is linked, start from
 * neutralChannel, adjust the channel and add it under a fixed slot number. Their order matters:
 * refraction and opacity both write materialType, and bump and normal map both write bumpStrength
 * and use slot 4, so the later one decides the value.
 */
#include "conversion/materials/corona_material.h"

#include <cassert>

#include "conversion/materials/parameter_readers.h"
#include "conversion/textures/texture_files.h"
#include "conversion/units.h"
#include "host_material.h"
#include "host_shader.h"

namespace Zv::conversion {
namespace {

using cinema::GeData;
using cinema::HostMaterial;
using cinema::HostNode;
using cinema::HostShader;
using cinema::Vec3;

// Parameter ids of the Corona material, per layer.
constexpr int32_t diffuseOn = 4101, diffuseColor = 4300, diffuseLevel = 4302, diffuseStrength = 4303,
                  diffuseMode = 4304, diffuseLink = 4301;
constexpr int32_t emissionOn = 4105, emissionColor = 4701, emissionPower = 4703;
constexpr int32_t refractionOn = 4104, refractionColor = 4600, refractionLevel = 4602, refractionIor = 4621;
constexpr int32_t reflectionOn = 4103, glossiness = 4511, glossinessLink = 4512;
constexpr int32_t specularColor = 4500, specularLevel = 4502, specularStrength = 4503, specularMode = 4504,
                  specularLink = 4501;
constexpr int32_t bumpOn = 4106, bumpLink = 4802;
// normalInnerLink is read from the node that normalLink points at, not from the Corona material.
constexpr int32_t normalOn = 4108, normalLink = 4851, normalStrength = 4850, normalInnerLink = 11321;
constexpr int32_t opacityOn = 4109, opacityColor = 4750, opacityLevel = 4752, opacityStrength = 4753,
                  opacityMode = 4754, opacityLink = 4751;

// A plain average without weights per channel: (1, 0, 0) gives about 0.333.
double mean(const Vec3& c) { return (c.x + c.y + c.z) / 3.0; }

// A link record is present even when it points nowhere.
bool hasLink(const HostNode& node, int32_t id) { return node.parameter(id).GetType() == cinema::GeDataType::Link; }

void readDiffuse(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material) {
  // The product is not limited here. A component of 0.75 at level 2 goes into the channel as 1.5,
  // while toHexColor caps it at FF.
  const Vec3 color = colorOf(material, diffuseColor) * floatOf(material, diffuseLevel);
  record.diffuseColor = toHexColor(color);
  if (HostShader* shader = cinema::linkedShader(material.parameter(diffuseLink))) {
    TextureChannel channel = neutralChannel(context.source, shader);
    channel.color = {color.x, color.y, color.z};
    channel.mixStrength = clampToFloat(floatOf(material, diffuseStrength));
    channel.mixMode = intOf(material, diffuseMode);
    record.addChannelTexture(*context.session, 0, channel);
  }
}

void readEmission(ZvMaterial& record, const HostMaterial& material) {
  record.emissiveColor = toHexColor(colorOf(material, emissionColor));
  record.emissiveStrength = clampToFloat(floatOf(material, emissionPower) * 100.0);
  // Tested on the stored strength, so a layer that is switched on with power 0 keeps its colour
  // but does not emit. Power 0.5 is stored as 50.
  record.emissiveOn = record.emissiveStrength > 0.0f;
}

void readRefraction(ZvMaterial& record, const HostMaterial& material) {
  // White at level 1 gives opacity 0, and mid grey (0.5) at level 0.5 gives 0.75. Black or level 0
  // gives 1, which leaves materialType as it was.
  record.opacity = clampToFloat(1.0 - floatOf(material, refractionLevel) * mean(colorOf(material, refractionColor)));
  record.ior = clampToFloat(floatOf(material, refractionIor));
  if (record.opacity < 1.0f) record.materialType = 1;
}

// Corona stores glossiness, turned into roughness here. With a link record the value goes out as
// glossiness again, as the renderer has always received it; a linked map's slot is marked
// inverted instead.
void readRoughness(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material) {
  record.roughness = clampToFloat(1.0 - floatOf(material, glossiness));
  // Glossiness 0.75 becomes roughness 0.25 above and 0.75 again here. The test is for the link
  // record, not the shader, so a link that points nowhere also turns the value back, without
  // adding a texture.
  if (hasLink(material, glossinessLink)) record.roughness = 1.0f - record.roughness;
  if (HostShader* shader = cinema::linkedShader(material.parameter(glossinessLink))) {
    TextureChannel channel = neutralChannel(context.source, shader);
    channel.inverted = true;
    record.addChannelTexture(*context.session, 2, channel);
  }
}

void readSpecular(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material) {
  // Level 0.5 with a white colour gives 0.5. The channel below keeps its neutral colour, because
  // the colour is already part of this value.
  record.specular = clampToFloat(floatOf(material, specularLevel) * mean(colorOf(material, specularColor)));
  if (HostShader* shader = cinema::linkedShader(material.parameter(specularLink))) {
    TextureChannel channel = neutralChannel(context.source, shader);
    channel.mixStrength = clampToFloat(floatOf(material, specularStrength));
    channel.mixMode = intOf(material, specularMode);
    record.addChannelTexture(*context.session, 1, channel);
  }
}

void readBump(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material) {
  if (HostShader* shader = cinema::linkedShader(material.parameter(bumpLink))) {
    // The strength is a fixed value and is set only when a map is linked; otherwise the record
    // keeps the one it had.
    record.bumpStrength = 0.1f;
    record.addChannelTexture(*context.session, 4, neutralChannel(context.source, shader));
  }
}

// The normal map's link may point at a wrapper whose own link 11321 names the map itself; an
// inner link record pointing nowhere means no map.
HostShader* normalMapShader(const HostMaterial& material) {
  HostNode* target = material.parameter(normalLink).GetLink().target;
  // The null test has to come first, since hasLink reads a parameter of the target. One wrapper
  // level is followed: a node without the inner link record is taken as the map itself.
  if (target != nullptr && hasLink(*target, normalInnerLink)) {
    target = target->parameter(normalInnerLink).GetLink().target;
  }
  // Gives null for a null target and for a node that is not a shader, and readNormalMap then
  // changes nothing.
  return dynamic_cast<HostShader*>(target);
}

void readNormalMap(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material) {
  if (HostShader* shader = normalMapShader(material)) {
    // Replaces the 0.1 that readBump may have set, as this reader runs after it.
    record.bumpStrength = clampToFloat(floatOf(material, normalStrength));
    record.addChannelTexture(*context.session, 4, neutralChannel(context.source, shader));
  }
}

// Runs after refraction, so an opacity map's 6 replaces a 1 set there; a link record pointing
// nowhere still marks the material as masked.
void readOpacity(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material) {
  if (hasLink(material, opacityLink)) record.materialType = 6;
  if (HostShader* shader = cinema::linkedShader(material.parameter(opacityLink))) {
    TextureChannel channel = neutralChannel(context.source, shader);
    // Opacity colour and level reach the record through this channel alone. Without a linked
    // shader they have no effect, and record.opacity keeps the value it had.
    const Vec3 color = colorOf(material, opacityColor) * floatOf(material, opacityLevel);
    channel.color = {color.x, color.y, color.z};
    channel.mixStrength = clampToFloat(floatOf(material, opacityStrength));
    channel.mixMode = intOf(material, opacityMode);
    record.addChannelTexture(*context.session, 9, channel);
  }
}

// Expects 0 to 15; 10 to 15 give the capitals A to F.
char16_t hexDigit(int value) { return static_cast<char16_t>(value < 10 ? u'0' + value : u'A' + value - 10); }

// Truncated toward zero, then clamped; NaN counts as 0.
int byteOf(double component) {
  const double scaled = component * 255.0;
  // Written as a negated comparison because NaN > 0.0 is false, so NaN takes this branch along
  // with zero and negative values.
  if (!(scaled > 0.0)) return 0;
  // The upper limit is tested before the cast, since casting a double beyond int's range is
  // undefined. 0.5 scales to 127.5 and gives 127.
  return scaled >= 255.0 ? 255 : static_cast<int>(scaled);
}

}  // namespace

// The result has seven characters, two capital hex digits per component after the #: (1, 0.5, 0)
// gives #FF7F00.
std::u16string toHexColor(const Vec3& color) {
  std::u16string text = u"#";
  for (const double component : {color.x, color.y, color.z}) {
    const int value = byteOf(component);
    text += hexDigit(value >> 4);
    text += hexDigit(value & 15);
  }
  return text;
}

bool convertCorona(ZvMaterial& record, const ConverterContext& context) {
  assert(context.session != nullptr && "the dispatcher converts within a session");
  // Counted before the record is prepared, so a material whose preparation fails is in the
  // statistics too.
  recordMaterialType(*context.session, "corona 8");
  // On failure no layer is read and the material pointer is not followed.
  if (!prepareMaterialRecord(record, context)) return false;
  const HostMaterial& material = *context.source->material;

  if (isOn(material, diffuseOn)) readDiffuse(record, context, material);
  if (isOn(material, emissionOn)) readEmission(record, material);
  if (isOn(material, refractionOn)) readRefraction(record, material);
  // One switch governs both readers: with reflection off, roughness and specular keep their
  // prepared values and slots 1 and 2 get no texture from here.
  if (isOn(material, reflectionOn)) {
    readRoughness(record, context, material);
    readSpecular(record, context, material);
  }
  if (isOn(material, bumpOn)) readBump(record, context, material);
  if (isOn(material, normalOn)) readNormalMap(record, context, material);
  // Must stay after readRefraction, or a refractive material with an opacity map would end as type
  // 1 instead of 6.
  if (isOn(material, opacityOn)) readOpacity(record, context, material);
  return true;
}

}  // namespace Zv::conversion
