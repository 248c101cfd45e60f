#include "conversion/materials/standard_material.h"

#include <cassert>

#include "conversion/materials/corona_material.h"
#include "conversion/materials/parameter_readers.h"
#include "conversion/textures/texture_files.h"
#include "conversion/units.h"
#include "host_material.h"
#include "host_shader.h"

namespace Zv::conversion {
namespace {

using cinema::HostMaterial;
using cinema::HostShader;
using cinema::Vec3;

// Parameter ids of the standard material.
constexpr int32_t colorColor = 2100, colorBrightness = 2101, colorStrength = 2102, colorMode = 2103;
constexpr int32_t luminanceColor = 2300, luminanceBrightness = 2301;
constexpr int32_t transparencyColor = 2400, transparencyBrightness = 2401, transparencyIor = 1005;
constexpr int32_t alphaInvert = 1014;

// Offsets from a reflectance layer's base id.
constexpr int32_t layerKind = 16;

// The texture's mix colour takes the transparency brightness (2401) as a factor too; odd, but
// the renderer has always received it so.
void readColor(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material) {
  const Vec3 color = colorOf(material, colorColor) * floatOf(material, colorBrightness);
  const double strength = floatOf(material, colorStrength);
  HostShader* shader = material.channelShader(cinema::channelColor);
  record.diffuseColor = shader && strength == 1.0 ? u"#FFFFFF" : toHexColor(color);
  if (!shader) return;
  TextureChannel channel = neutralChannel(context.source, shader);
  const Vec3 mix = color * floatOf(material, transparencyBrightness);
  channel.color = {mix.x, mix.y, mix.z};
  channel.mixStrength = clampToFloat(strength);
  channel.mixMode = intOf(material, colorMode);
  record.addChannelTexture(*context.session, 0, channel);
}

// The one channel that writes when switched off: emission off, strength 0.
void readLuminance(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material) {
  const bool on = material.channelState(cinema::channelLuminance);
  record.emissiveOn = on;
  record.emissiveStrength = on ? clampToFloat(floatOf(material, luminanceBrightness) * 100.0) : 0.0f;
  if (!on) return;
  HostShader* shader = material.channelShader(cinema::channelLuminance);
  record.emissiveColor = shader ? u"#FFFFFF" : toHexColor(colorOf(material, luminanceColor));
  if (shader) record.addChannelTexture(*context.session, 6, neutralChannel(context.source, shader));
}

// Opacity is compared as the float the record keeps, so a transparency too small to show in it
// does not switch the material kind.
void readTransparency(ZvMaterial& record, const HostMaterial& material) {
  const Vec3 color = colorOf(material, transparencyColor);
  const double mean = (color.x + color.y + color.z) / 3.0;
  record.opacity = clampToFloat(1.0 - floatOf(material, transparencyBrightness) * mean);
  if (record.opacity < 1.0f) record.materialType = 1;
  record.ior = clampToFloat(floatOf(material, transparencyIor));
}

// One value of the first reflectance layer: its float and its map, both at offsets from the
// layer's base id.
struct LayerValue {
  int32_t valueOffset;
  int32_t linkOffset;
  TextureSlotId slot;
  float ZvMaterial::*field;
};

// In reading order, so the slots come as roughness, specular, metallic.
constexpr LayerValue layerValues[] = {
    {32, 40, 2, &ZvMaterial::roughness},
    {37, 45, 1, &ZvMaterial::specular},
    {36, 44, 3, &ZvMaterial::metallic},
};

// Only layer kinds 2 to 6 carry these values; the layer is looked up afresh for each, as the
// host may hand out none.
void readLayerValue(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material,
                    const LayerValue& value) {
  const cinema::ReflectanceLayer* layer = material.reflectanceLayer(0);
  if (layer == nullptr) return;
  const int32_t base = layer->base();
  const int32_t kind = intOf(material, base + layerKind);
  if (kind < 2 || kind > 6) return;
  record.*value.field = clampToFloat(floatOf(material, base + value.valueOffset));
  if (HostShader* shader = cinema::linkedShader(material.parameter(base + value.linkOffset))) {
    record.addChannelTexture(*context.session, value.slot, neutralChannel(context.source, shader));
  }
}

// Bump and normal share slot 4; the later normal map sets the full strength.
void readRelief(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material, int32_t id,
                float strength) {
  if (!material.channelState(id)) return;
  HostShader* shader = material.channelShader(id);
  if (!shader) return;
  record.bumpStrength = strength;
  record.addChannelTexture(*context.session, 4, neutralChannel(context.source, shader));
}

// Read last, so its kind 6 replaces the 1 a transparency set.
void readAlpha(ZvMaterial& record, const ConverterContext& context, const HostMaterial& material) {
  if (!material.channelState(cinema::channelAlpha)) return;
  HostShader* shader = material.channelShader(cinema::channelAlpha);
  if (!shader) return;
  record.materialType = 6;
  TextureChannel channel = neutralChannel(context.source, shader);
  channel.mapOnly = true;
  channel.inverted = intOf(material, alphaInvert) != 0;
  record.addChannelTexture(*context.session, 9, channel);
}

}  // namespace

bool convertStandard(ZvMaterial& record, const ConverterContext& context) {
  assert(context.session != nullptr && "the dispatcher converts within a session");
  recordMaterialType(*context.session, "standard");
  if (!prepareMaterialRecord(record, context)) return false;
  const HostMaterial& material = *context.source->material;

  if (material.channelState(cinema::channelColor)) readColor(record, context, material);
  readLuminance(record, context, material);
  if (material.channelState(cinema::channelTransparency)) readTransparency(record, material);
  for (const LayerValue& value : layerValues) {
    if (material.channelState(cinema::channelReflectance)) readLayerValue(record, context, material, value);
  }
  readRelief(record, context, material, cinema::channelBump, 0.1f);
  readRelief(record, context, material, cinema::channelNormal, 1.0f);
  readAlpha(record, context, material);
  return true;
}

}  // namespace Zv::conversion
