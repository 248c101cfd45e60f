/*
 * Checks what texture slots produce in two directions: the XML element a slot writes, and the
 * properties it leaves on a connector material. A table gives the expected names, suffixes and
 * tags for each slot id, and tests create slots from it, give them distinct values and compare the
 * whole output, so a surplus element or property fails as surely as a missing one. For sends, the
 * fixture keeps a session with a connector and one material, "Wood", which is emptied before each
 * send and read back as text.
 */
#include "conversion/materials/texture_slots.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "conversion/materials/material_record.h"
#include "scoped_env.h"
#include "session/sync_session.h"
#include "util/string_utils.h"
#include "temp_dir.h"
#include "wxml/xml_document.h"
#include "engine/zv_material.h"

namespace {

using cinema::Filename;
using cinema::String;
using Zv::conversion::TextureSlotId;
using Zv::conversion::ZvMaterialV1;
using Zv::conversion::ZvMaterialV2;
using Zv::conversion::ZvTexture;
using Properties = std::map<std::string, std::string>;

// What a texture export leaves in a slot: a file and a value in every field that differs from
// its default and from the other fields.
void fill(ZvTexture& slot) {
  // The two names differ by their folder, which lets a test tell from the output which of them was
  // used.
  slot.sourceFile = Filename(String("/cache/Wood_D.png"));
  slot.derivedFile = Filename(String("Wood_D.png"));
  slot.hasImage = true;
  slot.brightness = 0.8f;
  slot.inverted = true;
  slot.uvRepair = true;
  // Powers of two, so the reciprocals 0.5 and 0.25 are exact and print without rounding noise.
  slot.uTiling = 2;
  slot.vTiling = 4;
  slot.xMove = 0.25f;
  slot.yMove = 0.5f;
  slot.uvAngle = 30;
  slot.contrastTex = 1;
  slot.hueShiftTex = 2;
  slot.saturationTex = 3;
  slot.brightnessTex = 4;
}

// The body of a filled slot without its own UV transform.
const std::u16string plainBody =
    u"<Filepath>/cache/Wood_D.png</Filepath>\n<Brightness>0.8</Brightness>\n<IsInverted>true</IsInverted>\n"
    u"<UseExplicitTransformation>false</UseExplicitTransformation>\n";

// An empty tag gives an empty string and drops the body too: a slot without an element must write
// nothing at all.
std::u16string element(const std::u16string& tag, const std::u16string& body) {
  return tag.empty() ? u"" : u"<" + tag + u">" + body + u"</" + tag + u">";
}

// Starts from an empty string, so the result is this slot's output alone.
std::u16string xmlOf(const ZvTexture& slot) {
  std::u16string xml;
  return slot.writeXml(xml);
}

// A connector property's value as "type value"; floats with all the digits a float needs.
std::string describe(const Zv::ZvProperty& property) {
  // The type is part of the text, so a number sent as the wrong type fails: "int 1" is not "float
  // 1".
  switch (property.type) {
    case Zv::ZvPropertyType::Int32: return "int " + std::to_string(property.valueAt<int32_t>(0));
    case Zv::ZvPropertyType::Float: {
      char digits[32];
      // Nine significant digits tell any two floats apart; 0.25 still prints as "0.25", while 0.8f
      // would print as "0.800000012".
      std::snprintf(digits, sizeof digits, "%.9g", double(property.valueAt<float>(0)));
      return std::string("float ") + digits;
    }
    case Zv::ZvPropertyType::Text: return "text " + Zv::toUtf8(property.text());
    // Matches no expected value, so a property of an unforeseen type fails the comparison.
    default: return "other";
  }
}

// The properties a slot filled by fill() sends with its own UV transform, for the suffix `s`.
Properties localUvProperties(const std::string& s) {
  // The tiling goes out as it was set, 2 and 4, not as a reciprocal. The path and the diffuse
  // slot's four adjustments are left out; callers add them.
  return {{"IsInverted" + s, "int 1"},  {"Local_UV" + s, "int 1"},   {"UV_Repair" + s, "int 1"},
          {"Utiling" + s, "float 2"},   {"Vtiling" + s, "float 4"},  {"Xmove" + s, "float 0.25"},
          {"Ymove" + s, "float 0.5"},   {"UVAngle" + s, "float 30"}};
}

// Member order matters: appData_ reads dir_ while it is constructed, and session_ is destroyed
// before both, while the redirected variable and the folder still exist.
class TextureSlotsTest : public testing::Test {
 protected:
  TextureSlotsTest() {
    // The connector has to exist before the material can be added; sent() later looks it up under
    // the same name.
    session_.connector = Zv::createConnector();
    Zv::addMaterialV2(session_.connector, u"Wood");
  }

  // The properties the connector material "Wood" holds after `slot` alone was sent to it.
  Properties sent(const ZvTexture& slot) {
    // Without this, properties of an earlier send would stay in the material and spoil the
    // comparison when a test sends several slots.
    Zv::clearMaterialProperties(session_.connector, u"Wood");
    slot.send(session_.connector);
    const auto material = session_.connector->engine.bundle().getMaterial(u"Wood");
    // The cast gives null both for a missing material and for one of another class. The helper
    // throws because a fatal assertion needs a function returning void; the framework reports the
    // exception as a failure.
    const auto* bag = dynamic_cast<const Zv::ZvMaterial*>(material.get());
    if (bag == nullptr) throw std::runtime_error("no connector material Wood");
    Properties properties;
    for (const auto& [key, property] : bag->properties()) properties[Zv::toUtf8(property.name)] = describe(property);
    return properties;
  }

  std::vector<std::string> mapFormats() {
    // get_if gives null when the entry holds another type, which then reads as an empty list.
    const auto* list = std::get_if<std::vector<std::string>>(&session_.statistics["map_format"]);
    return list ? *list : std::vector<std::string>{};
  }

  zv::test::TempDir dir_;
  zv::test::ScopedEnv appData_{"LOCALAPPDATA", dir_.str()};
  Zv::SyncSession session_;
  ZvMaterialV1 v1_;
  ZvMaterialV2 v2_;
};

// One row holds what both classes must produce for the same id; their slot names may differ while
// the tags agree.
struct SlotCase {
  TextureSlotId id;
  std::u16string v1Name;  // the V1 class's slot name
  std::u16string v1Tag;   // the element the V1 class writes, empty for none
  std::u16string v2Name;
  std::string v2Suffix;   // empty: the path only
  std::u16string v2Tag;   // the element the V2 class writes, empty for none
};

// The irregular rows are 5 to 8. Ids 5 to 7 write no element in either form. Id 8 shares the V1
// element of id 4 but has none in V2, and its suffix "_" is not empty, so it sends the full set of
// properties, unlike id 7.
const SlotCase slotCases[] = {
    {0, u"DiffuseTexture", u"DiffuseTexture", u"Diffuse Map", "_D", u"DiffuseTexture"},
    {1, u"SpecularTexture", u"SpecularTexture", u"SpecularMap", "_S", u"SpecularTexture"},
    {2, u"RoughnessTexture", u"RoughnessTexture", u"Roughness Map", "_R", u"RoughnessTexture"},
    {3, u"MetalTexture", u"MetalTexture", u"MetallicMap", "_M", u"MetalTexture"},
    {4, u"BumpTexture", u"BumpTexture", u"Normal Map One", "_N", u"BumpTexture"},
    {5, u"unkonw_type", u"", u"AOMap", "_A", u""},
    {6, u"unkonw_type", u"", u"EmissiveMask", "_EM", u""},
    {7, u"unkonw_type", u"", u"VideoTexture", "", u""},
    {8, u"BumpTexture", u"BumpTexture", u"Height Map", "_", u""},
    {9, u"MaskTexture", u"MaskTexture", u"OpacityMap", "_T", u"MaskTexture"},
};

TEST_F(TextureSlotsTest, EachSlotWritesItsElementInBothForms) {
  // A key name unlike the plain "Wood" shows that createTexture hands the record's own key to the
  // slot.
  v1_.keyName = v2_.keyName = u"Wood[1]";
  const Zv::conversion::ZvMaterial* records[] = {&v1_, &v2_};
  for (const SlotCase& c : slotCases) {
    for (const auto* record : records) {
      // The record's address decides which columns of the row apply.
      const bool v1 = record == &v1_;
      const auto slot = record->createTexture(c.id);
      ASSERT_NE(slot, nullptr) << c.id;
      EXPECT_EQ(slot->materialName, u"Wood[1]") << c.id;
      EXPECT_EQ(std::u16string(slot->slotName), v1 ? c.v1Name : c.v2Name) << c.id;
      fill(*slot);
      // fill() leaves localUv alone, so the tiling, offsets and angle it sets must not show up in
      // the element.
      EXPECT_EQ(xmlOf(*slot), element(v1 ? c.v1Tag : c.v2Tag, plainBody)) << c.id << (v1 ? " V1" : " V2");
    }
  }
}

TEST_F(TextureSlotsTest, EachV2SlotSendsItsPropertiesUnderItsSuffix) {
  for (const SlotCase& c : slotCases) {
    if (c.id == 0) continue;  // the diffuse slot has its own test
    const auto slot = Zv::conversion::createTextureV2(c.id, u"Wood");
    fill(*slot);
    slot->localUv = true;
    // With an empty suffix only the path added below is expected, although fill() set all the
    // other fields.
    Properties expected = c.v2Suffix.empty() ? Properties{} : localUvProperties(c.v2Suffix);
    expected[Zv::toUtf8(c.v2Name)] = "text /cache/Wood_D.png";
    EXPECT_EQ(sent(*slot), expected) << c.id;
  }
}

TEST_F(TextureSlotsTest, OnlyTheDiffuseSlotSendsTheImageAdjustments) {
  const auto slot = Zv::conversion::createTextureV2(0, u"Wood");
  fill(*slot);
  // Without its own UV transform the slot leaves out tiling, offsets, angle and UV repair, yet
  // still sends Local_UV_D as an explicit 0.
  EXPECT_EQ(sent(*slot), (Properties{{"Diffuse Map", "text /cache/Wood_D.png"},
                                     {"IsInverted_D", "int 1"},
                                     {"Contrast_Tex", "int 1"},
                                     {"HueShift_Tex", "int 2"},
                                     {"Saturation_Tex", "int 3"},
                                     {"Brightness_Tex", "int 4"},
                                     {"Local_UV_D", "int 0"}}));

  slot->localUv = true;
  // The helper already holds IsInverted_D and Local_UV_D, so insert adds just the five keys it
  // lacks.
  Properties expected = localUvProperties("_D");
  expected.insert({{"Diffuse Map", "text /cache/Wood_D.png"},
                   {"Contrast_Tex", "int 1"},
                   {"HueShift_Tex", "int 2"},
                   {"Saturation_Tex", "int 3"},
                   {"Brightness_Tex", "int 4"}});
  EXPECT_EQ(sent(*slot), expected);
}

// V1 places the image by its size in UV space: the reciprocal of the tiling.
TEST_F(TextureSlotsTest, V1LocalUvWritesTheExplicitTransformation) {
  const auto slot = Zv::conversion::createTextureV1(2, u"Wood");
  fill(*slot);
  slot->localUv = true;
  // Width is 1 / 2 = 0.5 and height 1 / 4 = 0.25; the offsets and the angle are written unchanged.
  EXPECT_EQ(xmlOf(*slot),
            u"<RoughnessTexture><Filepath>/cache/Wood_D.png</Filepath>\n<Brightness>0.8</Brightness>\n"
            u"<IsInverted>true</IsInverted>\n<UseExplicitTransformation>true</UseExplicitTransformation>\n"
            u"<Width>0.5</Width>\n<Height>0.25</Height>\n<Rotation>30</Rotation>\n<U_Offset>0.25</U_Offset>\n"
            u"<V_Offset>0.5</V_Offset>\n</RoughnessTexture>");
}

TEST_F(TextureSlotsTest, ZeroTilingCountsAsOneWhereV1DividesByIt) {
  const auto slot = Zv::conversion::createTextureV2(0, u"Wood");
  fill(*slot);
  slot->localUv = true;
  slot->uTiling = 0;
  slot->vTiling = 0;
  const std::u16string xml = xmlOf(*slot);
  // A plain reciprocal of 0 would be infinite; the size must come out as 1 instead.
  EXPECT_NE(xml.find(u"<Width>1</Width>\n<Height>1</Height>\n"), std::u16string::npos);
  const Properties properties = sent(*slot);
  EXPECT_EQ(properties.at("Utiling_D"), "float 0");  // V2 sends the tiling itself
  EXPECT_EQ(properties.at("Vtiling_D"), "float 0");
}

// The derived name is a V1 matter: V2 always sends the slot's file.
TEST_F(TextureSlotsTest, UseDerivedFileNamesTheBareFileInV1Only) {
  // One V2 object serves both checks, since it writes the XML and sends the properties.
  const auto slot = Zv::conversion::createTextureV2(1, u"Wood");
  fill(*slot);
  slot->useDerivedFile = true;
  const std::u16string start = u"<SpecularTexture><Filepath>Wood_D.png</Filepath>\n";
  EXPECT_EQ(xmlOf(*slot).substr(0, start.size()), start);
  EXPECT_EQ(sent(*slot).at("SpecularMap"), "text /cache/Wood_D.png");
}

TEST_F(TextureSlotsTest, SlotWithoutImageSendsAnEmptyPathAndWritesNoElement) {
  for (const SlotCase& c : slotCases) {
    // Both factories have the same signature, so one loop covers the XML of both classes.
    for (const auto create : {Zv::conversion::createTextureV1, Zv::conversion::createTextureV2}) {
      const auto slot = create(c.id, u"Wood");
      fill(*slot);
      slot->hasImage = false;
      EXPECT_EQ(xmlOf(*slot), u"") << c.id;
    }
    const auto slot = Zv::conversion::createTextureV2(c.id, u"Wood");
    fill(*slot);
    slot->hasImage = false;
    // The path property is still sent, with empty text: describe() puts "text " in front of
    // nothing. No flag or tiling goes with it.
    EXPECT_EQ(sent(*slot), (Properties{{Zv::toUtf8(c.v2Name), "text "}})) << c.id;
  }
}

TEST_F(TextureSlotsTest, IdsOutsideTheTableMakeNoSlot) {
  const Zv::conversion::ZvMaterial base;
  // -1 and 10 lie just outside the valid range 0 to 9; the extremes would expose arithmetic on an
  // unchecked id.
  for (const TextureSlotId id : {-1, 10, 11, INT_MIN, INT_MAX}) {
    EXPECT_EQ(v1_.createTexture(id), nullptr) << id;
    EXPECT_EQ(v2_.createTexture(id), nullptr) << id;
    EXPECT_EQ(base.createTexture(id), nullptr) << id;
  }
  // The base record makes no slot even for an id that both derived classes accept.
  EXPECT_EQ(base.createTexture(0), nullptr);
}

// V2 sends the path as it is; only the XML needs the escapes.
TEST_F(TextureSlotsTest, V1EscapesThePath) {
  const auto slot = Zv::conversion::createTextureV2(0, u"Wood");
  fill(*slot);
  slot->sourceFile = Filename(String("/cache/R&D <1>.png"));
  const std::u16string xml = xmlOf(*slot);
  const std::u16string start = u"<DiffuseTexture><Filepath>/cache/R&amp;D &lt;1&gt;.png</Filepath>\n";
  EXPECT_EQ(xml.substr(0, start.size()), start);

  // Parsing the output back shows that the escapes are well formed and decode to the original
  // path.
  wxml::XMLDocument document;
  ASSERT_EQ(document.parse(xml), wxml::XMLError::NoError);
  const wxml::XMLElement* path = document.firstChild()->firstChild()->asElement();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::u16string(wxml::elementText(*path)), u"/cache/R&D <1>.png");
  EXPECT_EQ(sent(*slot).at("Diffuse Map"), "text /cache/R&D <1>.png");
}

// Only the base send, which the V1 classes keep, records the format, in the global session.
TEST_F(TextureSlotsTest, MapFormatIsRecordedByTheBaseSendOnly) {
  Zv::conversion::recordMapFormat(session_, Filename(String("/cache/a.PNG")));
  Zv::conversion::recordMapFormat(session_, Filename(String("/cache/b.png")));
  Zv::conversion::recordMapFormat(session_, Filename(String("/cache/b.png")));
  Zv::conversion::recordMapFormat(session_, Filename(String("/cache/noSuffix")));
  // The suffix keeps its case, repeats are kept, and a name without a suffix adds an empty string.
  EXPECT_EQ(mapFormats(), (std::vector<std::string>{"PNG", "png", "png", ""}));

  session_.statistics.clear();
  // The sends take the session from this global pointer. It is cleared below because session_ ends
  // with the fixture.
  Zv::syncSession() = &session_;
  const auto v1 = Zv::conversion::createTextureV1(0, u"Wood");
  const auto v2 = Zv::conversion::createTextureV2(0, u"Wood");
  fill(*v1);
  fill(*v2);
  v2->send(session_.connector);
  v1->send(session_.connector);
  Zv::syncSession() = nullptr;
  // Both slots were sent with a .png file, so a V2 send that recorded its format would make this
  // two entries.
  EXPECT_EQ(mapFormats(), std::vector<std::string>{"png"});
}

}  // namespace
