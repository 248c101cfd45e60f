#include "conversion/materials/material_record.h"

#include <cassert>
#include <charconv>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "conversion/materials/corona_material.h"
#include "conversion/materials/octane_material.h"
#include "conversion/materials/redshift_material.h"
#include "conversion/materials/redshift_node_material.h"
#include "conversion/materials/standard_material.h"
#include "conversion/textures/texture_files.h"
#include "host_text.h"
#include "host_version.h"
#include "octane_nodes.h"
#include "session/session_statistics.h"
#include "session/sync_session.h"
#include "status_bar.h"

namespace Zv {
namespace conversion {
namespace {

// printf's "%g" of the value widened to double; to_chars keeps the decimal point a point
// whatever locale the host has set. The digits are ASCII, one UTF-16 unit each.
void appendNumber(std::u16string& xml, float value) {
  char buffer[32];
  const char* begin = buffer;
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::general, 6).ptr;
  xml.append(begin, end);
}

}  // namespace

void appendTextElement(std::u16string& xml, std::u16string_view tag, std::u16string_view text) {
  xml.append(u"<").append(tag).append(u">");
  appendXmlText(xml, text);
  xml.append(u"</").append(tag).append(u">\n");
}

void appendNumberElement(std::u16string& xml, std::u16string_view tag, float value) {
  xml.append(u"<").append(tag).append(u">");
  appendNumber(xml, value);
  xml.append(u"</").append(tag).append(u">\n");
}

void ZvMaterial::send(SyncConnector*) const {}

std::unique_ptr<ZvTexture> ZvMaterial::createTexture(TextureSlotId) const { return nullptr; }

std::unique_ptr<ZvTexture> ZvMaterialV1::createTexture(TextureSlotId slot) const {
  return createTextureV1(slot, keyName);
}

std::unique_ptr<ZvTexture> ZvMaterialV2::createTexture(TextureSlotId slot) const {
  return createTextureV2(slot, keyName);
}

void ZvMaterialV1::send(SyncConnector* connector) const {
  std::u16string xml;
  writeMaterialXml(xml, *this);
  setMaterialXml(connector, keyName.c_str(), xml.c_str());
}

// The property names are the renderer's, byte for byte ("Opacity " ends in a blank).
void ZvMaterialV2::send(SyncConnector* connector) const {
  const char16_t* key = keyName.c_str();
  const auto text = [&](const char16_t* name, const std::u16string& value) {
    setMaterialStringProperty(connector, key, name, value.c_str());
  };
  const auto number = [&](const char16_t* name, float value) { setMaterialFloatProperty(connector, key, name, value); };
  const auto flag = [&](const char16_t* name, bool value) { setMaterialIntProperty(connector, key, name, value ? 1 : 0); };

  clearMaterialProperties(connector, key);
  addMaterialV2(connector, key);
  setMaterialType(connector, key, materialType);
  text(u"name", displayName);
  text(u"Diffuse (Color)", diffuseColor);
  number(u"Roughness Map (opacity)", roughness);
  number(u"Specular", specular);
  number(u"Metallic", metallic);
  number(u"Normal Map (opacity)", bumpStrength);
  number(u"AOIntensity", aoIntensity);
  number(u"Opacity ", 1.0f - opacity);  // the renderer takes transparency
  number(u"Refraction", ior);
  flag(u"EmissiveSwitcher", emissiveOn);
  flag(u"Global_UV", globalUv);
  number(u"Utiling", uTiling);
  number(u"Vtiling", vTiling);
  number(u"Xmove", xMove);
  number(u"Ymove", yMove);
  number(u"Light", emissiveStrength);
  text(u"Emissive Color", emissiveColor);
  flag(u"UV_Repair", uvRepair);
  for (const auto& texture : textures) texture->send(connector);
}

void appendXmlText(std::u16string& xml, std::u16string_view text) {
  for (const char16_t unit : text) {
    switch (unit) {
      case u'&': xml += u"&amp;"; break;
      case u'<': xml += u"&lt;"; break;
      case u'>': xml += u"&gt;"; break;
      default: xml += unit;
    }
  }
}

// The renderer reads the V1 scale: emission in units of 1/10000 and bump in tenths.
std::u16string& writeMaterialXml(std::u16string& xml, const ZvMaterial& record) {
  xml += u"<Material>";
  appendTextElement(xml, u"Name", record.keyName);
  xml += u"<Type>Custom</Type>\n";
  appendNumberElement(xml, u"Opacity", record.opacity);
  appendTextElement(xml, u"DiffuseColor", record.diffuseColor);
  xml += u"<TintColor>#FFFFFF</TintColor>\n<ImageFade>1</ImageFade>\n";
  appendTextElement(xml, u"EmissiveColor", record.emissiveColor);
  appendNumberElement(xml, u"EmissiveStrength", record.emissiveOn ? record.emissiveStrength * 10000.0f : 0.0f);
  appendNumberElement(xml, u"Roughness", record.roughness);
  appendNumberElement(xml, u"BumpAmount", record.bumpStrength * 10.0f);
  appendNumberElement(xml, u"Metallic", record.metallic);
  appendNumberElement(xml, u"Specular", record.specular);
  appendNumberElement(xml, u"IndexOfRefraction", record.ior);
  appendNumberElement(xml, u"TextureWidth", record.uTiling);
  appendNumberElement(xml, u"TextureHeight", record.vTiling);
  for (const auto& texture : record.textures) texture->writeXml(xml);
  xml += u"</Material>\n";
  return xml;
}

bool prepareMaterialRecord(ZvMaterial& record, const ConverterContext& context) {
  record.clearTextures();
  if (context.source == nullptr || context.source->material == nullptr) return false;
  record.displayName = toWide(context.source->materialName);
  record.keyName = toWide(context.source->keyString);
  return true;
}

void ZvMaterial::addChannelTexture(SyncSession& session, TextureSlotId slot, const TextureChannel& channel) {
  appendChannelTexture(session, *this, slot, channel);
}

void recordMaterialType(SyncSession& session, std::string_view text) {
  listStatistic(session, "dccmaterial_type", std::string(text));
}

}  // namespace conversion

namespace {

// The record of `keyString`, made in the session's form when the map has none yet; null when the
// form is unknown or memory runs out (the map is left as it was).
conversion::ZvMaterial* recordFor(SyncSession& session, const cinema::String& keyString) {
  if (session.materialVersion > 1) return nullptr;
  try {
    std::string key = toUtf8String(keyString);
    if (const auto found = session.materialMap.find(key); found != session.materialMap.end()) {
      return found->second.get();
    }
    std::unique_ptr<conversion::ZvMaterial> record;
    if (session.materialVersion == 0) record = std::make_unique<conversion::ZvMaterialV1>();
    else record = std::make_unique<conversion::ZvMaterialV2>();
    return session.materialMap.emplace(std::move(key), std::move(record)).first->second.get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The converter of the host material's family. A standard material (5703) that is a node material
// of the Redshift node space goes to the node-material converter; R23 has no node materials, so
// there every 5703 is a standard material. Deliberately, an unknown type keeps the record's
// defaults but gets the key's names, so the meshes grouped under its key string find it and
// unrelated materials do not merge into one "Default material".
void convertMaterial(conversion::ZvMaterial& record, const conversion::ConverterContext& context) {
  const cinema::HostMaterial* material = context.source->material;
  switch (material ? material->type() : 0) {
    case cinema::materialStandard:
      if constexpr (cinema::hostHasNodeMaterials) {
        if (conversion::isRedshiftNodeMaterial(*material)) {
          conversion::convertRedshiftNodes(record, context);
          break;
        }
      }
      conversion::convertStandard(record, context);
      break;
    case cinema::materialCorona:
    case cinema::materialCoronaAlt: conversion::convertCorona(record, context); break;
    case cinema::materialOctane: conversion::convertOctane(record, context); break;
    case cinema::materialRedshift: conversion::convertRedshift(record, context); break;
    default: conversion::prepareMaterialRecord(record, context);
  }
}

}  // namespace

bool exportMaterials(SyncSession& session, const MaterialSet& materials) {
  session.materialMap.clear();
  for (const TextureKey& key : materials) {
    cinema::StatusSetText(cinema::String("Export Material: " + toUtf8String(key.materialName)));
    conversion::ZvMaterial* record = recordFor(session, key.keyString);
    if (record == nullptr) return false;
    convertMaterial(*record, conversion::ConverterContext{&key, &session});
  }
  return true;
}

bool sendMaterials(SyncSession& session, const MaterialSet& materials) {
  assert(session.connector != nullptr && "a session with a connector sends materials");
  if (!exportMaterials(session, materials)) return false;
  for (const auto& [keyString, record] : session.materialMap) record->send(session.connector);
  return true;
}

}  // namespace Zv
