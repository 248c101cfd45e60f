#include "conversion/materials/texture_slots.h"

#include <array>
#include <string_view>
#include <variant>
#include <vector>

#include "conversion/materials/material_record.h"
#include "host_text.h"
#include "session/session_statistics.h"
#include "session/sync_session.h"

namespace Zv {
namespace conversion {
namespace {

// The slot's V1 element: the body wrapped in `tag`. A slot without a file, or of a class V1
// cannot express (empty tag), writes nothing.
std::u16string& writeElement(const ZvTexture& slot, std::u16string_view tag, std::u16string& xml) {
  if (tag.empty() || !slot.hasImage) return xml;
  xml.append(u"<").append(tag).append(u">");
  slot.ZvTexture::writeXml(xml);
  return xml.append(u"</").append(tag).append(u">");
}

// The V2 properties of a slot whose names end in `suffix`; an empty suffix sends the path only.
void sendProperties(const ZvTexture& slot, SyncConnector* connector, std::u16string_view suffix) {
  const char16_t* key = slot.materialName.c_str();
  if (!slot.hasImage) {  // tells the renderer the slot is empty
    setMaterialStringProperty(connector, key, slot.slotName, u"");
    return;
  }
  setMaterialStringProperty(connector, key, slot.slotName, filenameToWide(slot.sourceFile).c_str());
  if (suffix.empty()) return;

  const auto named = [&](std::u16string_view name) { return std::u16string(name).append(suffix); };
  const auto integer = [&](const std::u16string& name, int32_t value) {
    setMaterialIntProperty(connector, key, name.c_str(), value);
  };
  const auto number = [&](const std::u16string& name, float value) {
    setMaterialFloatProperty(connector, key, name.c_str(), value);
  };
  integer(named(u"IsInverted"), slot.inverted);
  if (std::u16string_view(slot.slotName) == texture_t::g_diffuse_v2) {
    integer(u"Contrast_Tex", slot.contrastTex);
    integer(u"HueShift_Tex", slot.hueShiftTex);
    integer(u"Saturation_Tex", slot.saturationTex);
    integer(u"Brightness_Tex", slot.brightnessTex);
  }
  integer(named(u"Local_UV"), slot.localUv);
  if (!slot.localUv) return;
  integer(named(u"UV_Repair"), slot.uvRepair);
  number(named(u"Utiling"), slot.uTiling);
  number(named(u"Vtiling"), slot.vTiling);
  number(named(u"Xmove"), slot.xMove);
  number(named(u"Ymove"), slot.yMove);
  number(named(u"UVAngle"), slot.uvAngle);
}

// V1 places the image by its size in UV space, the reciprocal of the tiling; a tiling of 0
// (nothing sensible to divide by) counts as 1.
float extent(float tiling) { return 1.0f / (tiling == 0.0f ? 1.0f : tiling); }

// A V1 slot writing its element under `Tag`; the instance on g_null writes nothing.
template <const char16_t* Tag>
class ZvTextureV1Template final : public ZvTexture {
 public:
  explicit ZvTextureV1Template(std::u16string materialName, const char16_t* slotName = Tag)
      : ZvTexture(std::move(materialName), slotName) {}

  std::u16string& writeXml(std::u16string& xml) const override { return writeElement(*this, Tag, xml); }
};

// A V2 slot: sends its properties under `Name` and `Suffix`, and writes the V1 element `Tag`
// (g_null: none). The suffix's length is its constant's, so it is not a parameter of its own.
template <const char16_t* Name, const char16_t* Suffix, const char16_t* Tag>
class ZvTextureV2Template final : public ZvTexture {
 public:
  explicit ZvTextureV2Template(std::u16string materialName) : ZvTexture(std::move(materialName), Name) {}

  void send(SyncConnector* connector) const override { sendProperties(*this, connector, Suffix); }
  std::u16string& writeXml(std::u16string& xml) const override { return writeElement(*this, Tag, xml); }
};

namespace t = texture_t;

using SlotMaker = std::unique_ptr<ZvTexture> (*)(std::u16string materialName);

template <class Slot>
std::unique_ptr<ZvTexture> make(std::u16string materialName) {
  return std::make_unique<Slot>(std::move(materialName));
}

// Ids 5 to 7: named so that the baked files of the slot carry the name, yet writing nothing.
std::unique_ptr<ZvTexture> makeUnknownV1(std::u16string materialName) {
  return std::make_unique<ZvTextureV1Template<t::g_null>>(std::move(materialName), t::g_unknown_v1);
}

constexpr std::array<SlotMaker, 10> v1Slots{
    make<ZvTextureV1Template<t::g_diffuse_v1>>,   make<ZvTextureV1Template<t::g_specular_v1>>,
    make<ZvTextureV1Template<t::g_roughness_v1>>, make<ZvTextureV1Template<t::g_metallic_v1>>,
    make<ZvTextureV1Template<t::g_normal_v1>>,    makeUnknownV1,
    makeUnknownV1,                                makeUnknownV1,
    make<ZvTextureV1Template<t::g_height_v1>>,    make<ZvTextureV1Template<t::g_opacity_v1>>,
};

constexpr std::array<SlotMaker, 10> v2Slots{
    make<ZvTextureV2Template<t::g_diffuse_v2, t::g_diffuse_s, t::g_diffuse_v1>>,
    make<ZvTextureV2Template<t::g_specular_v2, t::g_specular_s, t::g_specular_v1>>,
    make<ZvTextureV2Template<t::g_roughness_v2, t::g_roughness_s, t::g_roughness_v1>>,
    make<ZvTextureV2Template<t::g_metallic_v2, t::g_metallic_s, t::g_metallic_v1>>,
    make<ZvTextureV2Template<t::g_normal_v2, t::g_normal_s, t::g_normal_v1>>,
    make<ZvTextureV2Template<t::g_ao_v2, t::g_ao_s, t::g_null>>,
    make<ZvTextureV2Template<t::g_emissive_v2, t::g_emissive_s, t::g_null>>,
    make<ZvTextureV2Template<t::g_video_v2, t::g_null, t::g_null>>,
    make<ZvTextureV2Template<t::g_height_v2, t::g_height_s, t::g_null>>,
    make<ZvTextureV2Template<t::g_opacity_v2, t::g_opacity_s, t::g_opacity_v1>>,
};

std::unique_ptr<ZvTexture> createFrom(const std::array<SlotMaker, 10>& slots, TextureSlotId slot,
                                      std::u16string materialName) {
  if (slot < 0 || slot >= TextureSlotId(slots.size())) return nullptr;
  return slots[size_t(slot)](std::move(materialName));
}

}  // namespace

ZvTexture::ZvTexture(std::u16string materialName, const char16_t* slotName)
    : materialName(std::move(materialName)), slotName(slotName) {}

void ZvTexture::send(SyncConnector*) const {
  if (SyncSession* session = syncSession()) recordMapFormat(*session, sourceFile);
}

// File names are escaped like every other V1 text, so "&" or "<" in a path keeps the XML whole.
std::u16string& ZvTexture::writeXml(std::u16string& xml) const {
  appendTextElement(xml, u"Filepath", filenameToWide(useDerivedFile ? derivedFile : sourceFile));
  appendNumberElement(xml, u"Brightness", brightness);
  xml += inverted ? u"<IsInverted>true</IsInverted>\n" : u"<IsInverted>false</IsInverted>\n";
  if (!localUv) return xml += u"<UseExplicitTransformation>false</UseExplicitTransformation>\n";
  xml += u"<UseExplicitTransformation>true</UseExplicitTransformation>\n";
  appendNumberElement(xml, u"Width", extent(uTiling));
  appendNumberElement(xml, u"Height", extent(vTiling));
  appendNumberElement(xml, u"Rotation", uvAngle);
  appendNumberElement(xml, u"U_Offset", xMove);
  appendNumberElement(xml, u"V_Offset", yMove);
  return xml;
}

std::unique_ptr<ZvTexture> createTextureV1(TextureSlotId slot, std::u16string materialName) {
  return createFrom(v1Slots, slot, std::move(materialName));
}

std::unique_ptr<ZvTexture> createTextureV2(TextureSlotId slot, std::u16string materialName) {
  return createFrom(v2Slots, slot, std::move(materialName));
}

void recordMapFormat(SyncSession& session, const cinema::Filename& file) {
  listStatistic(session, "map_format", toUtf8String(file.GetSuffix()));
}

}  // namespace conversion
}  // namespace Zv
