/*
 * Converts one Octane material in three stages: the kind picks a sequence of channel readers, each
 * reader resolves its colour and link, and the outcome lands in the record's plain fields or in an
 * appended texture slot. The readers pass results on only through the record, and a later one may
 * overwrite what an earlier one set, so the order of calls within a kind is part of the result. A
 * channel that is switched off returns before touching the record, which keeps the default or the
 * earlier value. Diffuse, specular, roughness and transmission share one reader, driven by an id
 * table and a ValueReader.
 */
#include "conversion/materials/octane_material.h"

#include <algorithm>
#include <cassert>

#include "conversion/materials/corona_material.h"
#include "conversion/materials/parameter_readers.h"
#include "conversion/textures/texture_files.h"
#include "conversion/units.h"
#include "host_material.h"
#include "octane_nodes.h"

namespace Zv::conversion {
namespace {

using cinema::GeData;
using cinema::HostMaterial;
using cinema::HostNode;
using cinema::HostShader;
using cinema::Vec3;

// Data container of the material.
constexpr int32_t kindId = 2509, flagId = 2573, flagFloatId = 2551;
constexpr int32_t kindDiffuse = 2510, kindGlossy = 2511, kindSpecular = 2513, kindMetallic = 2514,
                  kindUniversal = 2516;

constexpr int32_t bumpOn = 2569, bumpLink = 2539;
constexpr int32_t normalOn = 2570, normalLink = 2542;
constexpr int32_t metallicOn = 2586, metallicValue = 2613, metallicLink = 2587;
constexpr int32_t opacityOn = 2571, opacityColor = 2546, opacityFloat = 2547, opacityLink = 2545,
                  opacityStrength = 2548;
constexpr int32_t emissionOn = 2575, emissionLink = 2557;
// Marks a table entry without a strength parameter; readValueChannel tests for it and then keeps
// the mixStrength that neutralChannel set.
constexpr int32_t noStrength = 0;

// Parameter ids of one value channel: enable, colour C, float F, link L, strength S (0: none).
struct ValueIds {
  // The tables below fill these by position, so reordering the fields would silently shift the
  // ids.
  int32_t on, color, grey, link, strength;
};
constexpr ValueIds diffuseIds{2563, 2515, 2518, 2517, 2519};
constexpr ValueIds specularIds{2564, 2522, 2523, 2524, 2525};
constexpr ValueIds secondSpecularIds{2566, 2526, 2527, 2528, 2529};
constexpr ValueIds roughnessIds{2565, 2531, 2532, 2533, 2534};
constexpr ValueIds transmissionIds{2574, 2554, 2556, 2555, noStrength};

// An exact test: a component of 0.001 already counts as a colour and keeps the grey from replacing
// it.
bool isBlack(const Vec3& c) { return c.x == 0.0 && c.y == 0.0 && c.z == 0.0; }
Vec3 asVec3(const std::array<double, 3>& c) { return {c[0], c[1], c[2]}; }

// Looks the id up in the raw data container instead of calling parameter(); a missing container
// and a missing id both give an empty GeData.
GeData containerValue(const HostMaterial& material, int32_t id) {
  const auto* container = material.container();
  if (container == nullptr) return GeData();
  const auto found = container->find(id);
  return found == container->end() ? GeData() : found->second;
}

// The value component of the host's RGB-to-HSV conversion.
double valueOf(const Vec3& c) {
  const double largest = std::max({c.x, c.y, c.z});
  const double smallest = std::min({c.x, c.y, c.z});
  // Also keeps the division below away from a zero divisor.
  if (!(largest > 0.0)) return 0.0;
  // Near-greys, whose spread is under 0.1 % of the largest component, give the smallest one: (0.5,
  // 0.4999, 0.5) gives 0.4999, while (0.8, 0.4, 0.2) gives 0.8.
  return 1.0 - smallest / largest < 0.001 ? smallest : largest;
}

// Colour C, or the grey (F, F, F) when C is black and F is not 0.
Vec3 colorOrGrey(const HostNode& node, int32_t colorId, int32_t greyId) {
  const Vec3 color = colorOf(node, colorId);
  const double grey = floatOf(node, greyId);
  return grey != 0.0 && isBlack(color) ? Vec3{grey, grey, grey} : color;
}

// What a reader does with the channel's colour, or with its linked texture.
enum class ValueReader { diffuse, specularAsDiffuse, specular, roughness, transmission };

// The outcome for a channel without a texture: the colour itself, or its value component where the
// record holds a single number.
void applyValue(ZvMaterial& record, ValueReader reader, const Vec3& color) {
  switch (reader) {
    case ValueReader::diffuse: record.diffuseColor = toHexColor(color); break;
    case ValueReader::specularAsDiffuse:
      record.specular = clampToFloat(valueOf(color));
      record.diffuseColor = toHexColor(color);
      break;
    case ValueReader::specular: record.specular = clampToFloat(valueOf(color)); break;
    case ValueReader::roughness: record.roughness = clampToFloat(valueOf(color)); break;
    case ValueReader::transmission:
      record.opacity = clampToFloat(1.0 - valueOf(color));
      // Black leaves opacity at 1 and the type unchanged; (0.25, 0.25, 0.25) gives opacity 0.75
      // and type 1.
      if (record.opacity < 1.0f) record.materialType = 1;
      break;
  }
}

// The outcome for a channel with a texture: the field gets a fixed number or colour in place of
// the channel's own, and the slot carries the image.
void applyTexture(ZvMaterial& record, const ConverterContext& context, ValueReader reader,
                  const TextureChannel& channel) {
  SyncSession& session = *context.session;
  switch (reader) {
    case ValueReader::diffuse:
      record.diffuseColor = u"#FFFFFF";
      record.addChannelTexture(session, 0, channel);
      break;
    case ValueReader::specularAsDiffuse:
      record.specular = 1.0f;
      // channel.color is the material's own colour, stored by readValueChannel, so here the
      // diffuse field keeps it where the plain diffuse case writes white.
      record.diffuseColor = toHexColor(asVec3(channel.color));
      record.addChannelTexture(session, 0, channel);
      // One channel feeds two slots, as the same shader supplies both the diffuse and the specular
      // image.
      record.addChannelTexture(session, 1, channel);
      break;
    case ValueReader::specular:
      record.specular = 1.0f;
      record.addChannelTexture(session, 1, channel);
      break;
    case ValueReader::roughness:
      record.roughness = 1.0f;
      record.addChannelTexture(session, 2, channel);
      break;
    case ValueReader::transmission:
      // Full transparency whatever the channel's colour; the V2 form sends it as 1 - 0 = 1.
      record.opacity = 0.0f;
      record.materialType = 1;
      record.addChannelTexture(session, 9, channel);
      break;
  }
}

// The constant a constant-value shader stands for; false for any other shader.
bool constantOf(const HostShader& shader, Vec3& out) {
  if (shader.isOfType(cinema::shaderOctaneColor)) {
    out = colorOf(shader, cinema::octaneColorValue);
    return true;
  }
  if (shader.isOfType(cinema::shaderOctaneFloat)) {
    const double value = floatOf(shader, cinema::octaneFloatValue);
    out = {value, value, value};
    return true;
  }
  // `out` is untouched here, and readValueChannel relies on that to keep the material's colour for
  // the texture channel.
  return false;
}

void readValueChannel(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material,
                      const ValueIds& ids, ValueReader reader) {
  if (!isOn(material, ids.on)) return;
  // The grey is substituted before the link is looked at, so a constant shader that is black stays
  // black and does not fall back to the float.
  Vec3 color = colorOrGrey(material, ids.color, ids.grey);
  if (HostShader* shader = cinema::linkedShader(material.parameter(ids.link))) {
    // A constant shader overwrites `color` and falls through to applyValue, so it ends as a plain
    // field and makes no slot.
    if (!constantOf(*shader, color)) {
      TextureChannel channel = neutralChannel(context.source, shader);
      channel.color = {color.x, color.y, color.z};
      if (ids.strength != noStrength) channel.mixStrength = clampToFloat(floatOf(material, ids.strength));
      applyTexture(record, context, reader, channel);
      return;
    }
  }
  applyValue(record, reader, color);
}

// Bump and normal: a linked shader sets the strength and fills slot 4.
void readLinkChannel(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material,
                     int32_t on, int32_t link, float strength) {
  // On but unlinked changes nothing either, so bumpStrength stays as it was.
  if (!isOn(material, on)) return;
  if (HostShader* shader = cinema::linkedShader(material.parameter(link))) {
    record.bumpStrength = strength;
    record.addChannelTexture(*context.session, 4, neutralChannel(context.source, shader));
  }
}

void readMetallic(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material) {
  if (!isOn(material, metallicOn)) return;
  // The number is kept beside a linked texture, unlike in applyTexture, where a fixed one replaces
  // it.
  record.metallic = clampToFloat(floatOf(material, metallicValue));
  if (HostShader* shader = cinema::linkedShader(material.parameter(metallicLink))) {
    record.addChannelTexture(*context.session, 3, neutralChannel(context.source, shader));
  }
}

// A linked shader of any type goes through the strategies, the constant ones included; with no
// shader a colour that is not black is baked as a plain image (map-only).
void readOpacity(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material) {
  if (!isOn(material, opacityOn)) return;
  HostShader* shader = cinema::linkedShader(material.parameter(opacityLink));
  const Vec3 color = colorOrGrey(material, opacityColor, opacityFloat);
  // Without this exit a black channel with no shader would still get a slot, since map-only
  // channels are not dropped.
  if (shader == nullptr && isBlack(color)) return;
  TextureChannel channel = neutralChannel(context.source, shader);
  // Keeps the slot when there is no shader: black with a float of 0.5 becomes a plain image of
  // (0.5, 0.5, 0.5). record.opacity is not changed on either path.
  channel.mapOnly = true;
  channel.color = {color.x, color.y, color.z};
  if (shader != nullptr) {
    record.materialType = 6;
    channel.mixStrength = clampToFloat(floatOf(material, opacityStrength));
  }
  record.addChannelTexture(*context.session, 9, channel);
}

void readEmission(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material) {
  if (!isOn(material, emissionOn)) return;
  // The target is taken as a plain node because its type chooses the branch; a node of neither
  // type leaves the strength at its default 0 and emission off.
  const HostNode* emission = material.parameter(emissionLink).GetLink().target;
  if (emission == nullptr) return;
  if (emission->isOfType(cinema::emissionBlackbody)) {
    record.emissiveColor = toHexColor(cinema::octaneTemperatureColor(floatOf(*emission, cinema::blackbodyTemperature)));
    record.emissiveStrength = clampToFloat(floatOf(*emission, cinema::blackbodyPower));
  } else if (emission->isOfType(cinema::emissionTexture)) {
    record.emissiveStrength = clampToFloat(floatOf(*emission, cinema::textureEmissionPower));
    if (HostShader* shader = cinema::linkedShader(emission->parameter(cinema::textureEmissionLink))) {
      TextureChannel channel = neutralChannel(context.source, shader);
      channel.mapOnly = true;
      record.addChannelTexture(*context.session, 6, channel);
    }
  }
  // Derived last, from the strength just read: a power of 0 leaves emission off even when a slot
  // was added above.
  record.emissiveOn = record.emissiveStrength > 0.0f;
}

// The surface channels every kind but 2513 reads after its colour channels.
void readSurface(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material) {
  readValueChannel(record, context, material, roughnessIds, ValueReader::roughness);
  // Bump comes before normal because both write bumpStrength and slot 4: with both linked the
  // strength ends at 1, and the bump slot precedes the normal one in the list.
  readLinkChannel(record, context, material, bumpOn, bumpLink, 0.1f);
  readLinkChannel(record, context, material, normalOn, normalLink, 1.0f);
  readOpacity(record, context, material);
}

// The flag guards the same float for two kinds: glossy compares it with 1, specular takes it as
// the IOR.
bool flagSet(const HostMaterial& material) { return containerValue(material, flagId).GetInt32() != 0; }

void readKind(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material, int32_t kind) {
  switch (kind) {
    case kindDiffuse:
      readValueChannel(record, context, material, diffuseIds, ValueReader::diffuse);
      // Replaces the default of 0.3, as this kind reads no specular channel.
      record.specular = 0.0f;
      readSurface(record, context, material);
      readEmission(record, context, material);
      break;
    case kindGlossy:
      // The comparison is exact, so 1.3 takes the other branch. In this one the diffuse channel is
      // not read at all.
      if (flagSet(material) && containerValue(material, flagFloatId).GetFloat() == 1.0) {
        record.metallic = 1.0f;
        readValueChannel(record, context, material, specularIds, ValueReader::specularAsDiffuse);
      } else {
        readValueChannel(record, context, material, diffuseIds, ValueReader::diffuse);
        readValueChannel(record, context, material, specularIds, ValueReader::specular);
      }
      readSurface(record, context, material);
      break;
    case kindSpecular:
      // Must precede the transmission channel, which overwrites it when switched on; switched off,
      // the material stays at 0.
      record.opacity = 0.0f;
      readValueChannel(record, context, material, secondSpecularIds, ValueReader::specular);
      readValueChannel(record, context, material, roughnessIds, ValueReader::roughness);
      readLinkChannel(record, context, material, bumpOn, bumpLink, 0.1f);
      readLinkChannel(record, context, material, normalOn, normalLink, 1.0f);
      // With the flag clear the record keeps its default of 1.52.
      if (flagSet(material)) record.ior = clampToFloat(containerValue(material, flagFloatId).GetFloat());
      readValueChannel(record, context, material, transmissionIds, ValueReader::transmission);
      break;
    case kindMetallic:
      readValueChannel(record, context, material, diffuseIds, ValueReader::diffuse);
      // Read after diffuse, so when both are on, the specular channel decides diffuseColor.
      readValueChannel(record, context, material, specularIds, ValueReader::specularAsDiffuse);
      readMetallic(record, context, material);
      readSurface(record, context, material);
      break;
    case kindUniversal:
      readValueChannel(record, context, material, diffuseIds, ValueReader::diffuse);
      readValueChannel(record, context, material, specularIds, ValueReader::specular);
      readMetallic(record, context, material);
      readSurface(record, context, material);
      readEmission(record, context, material);
      break;
    default: break;  // names only
  }
}

}  // namespace

bool convertOctane(ZvMaterial& record, const ConverterContext& context) {
  assert(context.session != nullptr && "the dispatcher converts within a session");
  // Runs before the check below, so a key without a host material is listed too.
  recordMaterialType(*context.session, "octane");
  if (!prepareMaterialRecord(record, context)) return false;
  // Safe to dereference only after prepareMaterialRecord has returned true, which rules out a null
  // source and a null material.
  const HostMaterial& material = *context.source->material;
  readKind(record, context, material, containerValue(material, kindId).GetInt32());
  return true;
}

}  // namespace Zv::conversion
