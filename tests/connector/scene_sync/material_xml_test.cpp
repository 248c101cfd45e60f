/*
 * Checks how one material's XML becomes a named list of typed byte payloads, and how material
 * names map to integer ids. Small helpers wrap an XML fragment into a material named Red, convert
 * it, then look a property up by name and decode its payload, so a test reads as a table of
 * fragments and expected values. Ids live in a MaterialIds object that the caller passes to each
 * conversion; a test that shares one across calls also sees which conversions took an id. Property
 * order is checked as well as content, and tests of bad input capture the log to compare the
 * warnings. The last two tests use the id table alone, from one thread and then from several.
 */
#include "scene_sync/material_xml.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"

namespace Zv {
namespace {

using Type = ms::MaterialProperty::Type;

// Widens char by char without decoding, so it is right for ASCII only. A UTF-8 sequence would turn
// into several wrong UTF-16 units, which is why the accented path further down is written as a u""
// literal instead.
std::u16string wide(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A material named "Red" holding `body`.
std::u16string materialXml(std::string_view body) {
  // The Name comes first and is fixed, so the warnings expected below can quote "Red" and an empty
  // body still gives a valid material.
  return u"<Material><Name>Red</Name>\n" + wide(body) + u"</Material>\n";
}

// Starts a new id table on each call, so the material's id says nothing here. Tests that care
// about ids call readMaterialXml with a table of their own.
ms::MaterialPtr convert(std::string_view body) {
  MaterialIds ids;
  return readMaterialXml(materialXml(body).c_str(), ids);
}

// Keeps the list's order and any repeats, so comparing the result checks the order and uniqueness
// of the properties too.
std::vector<std::string> namesOf(const ms::Material& material) {
  std::vector<std::string> names;
  for (const auto& property : material.properties) names.push_back(property.name);
  return names;
}

// Gives the first match, or null when the name is absent. The pointer goes into the material's own
// list, so it holds only while the material lives and its list is unchanged.
const ms::MaterialProperty* find(const ms::Material& material, std::string_view name) {
  for (const auto& property : material.properties) {
    if (property.name == name) return &property;
  }
  return nullptr;
}

// Reads a payload back as T, which must be trivially copyable. A missing property, a wrong type or
// a wrong size is recorded as a failure without ending the test, and the value stays zero in the
// first and last case. A test that expects zero therefore still fails when the property is
// missing.
template <class T>
T payloadOf(const ms::Material& material, std::string_view name, Type type) {
  const ms::MaterialProperty* property = find(material, name);
  T value{};
  if (property == nullptr) {
    ADD_FAILURE() << "no property " << name;
    return value;
  }
  EXPECT_EQ(property->type, static_cast<std::int32_t>(type)) << name;
  EXPECT_EQ(property->payload.size(), sizeof(T)) << name;
  // The size is tested again because EXPECT_EQ does not stop: copying sizeof(T) bytes from a
  // shorter payload would read past its end. memcpy also avoids relying on the alignment of a byte
  // buffer.
  if (property->payload.size() == sizeof(T)) std::memcpy(&value, property->payload.data(), sizeof(T));
  return value;
}

float floatOf(const ms::Material& m, std::string_view name) { return payloadOf<float>(m, name, Type::Float); }
std::int32_t intOf(const ms::Material& m, std::string_view name) { return payloadOf<std::int32_t>(m, name, Type::Int); }
// Vector payloads are four floats, 16 bytes, even where only three of them carry a colour.
std::array<float, 4> vectorOf(const ms::Material& m, std::string_view name) {
  return payloadOf<std::array<float, 4>>(m, name, Type::Vector);
}

// The payload bytes, terminating zero included.
std::string stringOf(const ms::Material& material, std::string_view name) {
  const ms::MaterialProperty* property = find(material, name);
  // This text has no terminating zero, so it cannot equal an expected payload that ends in one,
  // and the failure message shows what went wrong.
  if (property == nullptr) return "<missing>";
  EXPECT_EQ(property->type, static_cast<std::int32_t>(Type::String)) << name;
  return std::string(property->payload.data(), property->payload.size());
}

// The colour channels come from bytes divided by 255 and may be scaled, so they get a tolerance;
// the unused fourth float must be exactly zero.
void expectColour(const std::array<float, 4>& actual, std::array<float, 3> expected) {
  EXPECT_NEAR(actual[0], expected[0], 1e-6f);
  EXPECT_NEAR(actual[1], expected[1], 1e-6f);
  EXPECT_NEAR(actual[2], expected[2], 1e-6f);
  EXPECT_EQ(actual[3], 0.0f);
}

TEST(MaterialXml, PlainConnectorMaterialGivesTheRendererPropertiesInOrder) {
  // As the document conversion writes a V1 material without textures.
  const std::u16string xml =
      u"<Material><Name>Red</Name>\n<Type>Custom</Type>\n<Opacity>1</Opacity>\n"
      u"<DiffuseColor>#FF0000</DiffuseColor>\n<TintColor>#FFFFFF</TintColor>\n<ImageFade>1</ImageFade>\n"
      u"<EmissiveColor>#0033FF</EmissiveColor>\n<EmissiveStrength>2500</EmissiveStrength>\n"
      u"<Roughness>0.5</Roughness>\n<BumpAmount>2</BumpAmount>\n<Metallic>0.25</Metallic>\n"
      u"<Specular>0.75</Specular>\n<IndexOfRefraction>1.5</IndexOfRefraction>\n"
      u"<TextureWidth>4</TextureWidth>\n<TextureHeight>0.5</TextureHeight>\n</Material>\n";
  MaterialIds ids;
  // Takes id 0 first, so that Red must get 1 and a conversion that ignored the given table would
  // show.
  ASSERT_EQ(ids.id(u"No Material"), 0);
  const ms::MaterialPtr material = readMaterialXml(xml.c_str(), ids);
  ASSERT_TRUE(material);

  EXPECT_EQ(material->name, "Red");
  EXPECT_EQ(material->id, 1);
  // The order is the converter's, not the text's: BumpAmount stands before Metallic in the XML,
  // yet normal_value follows the stretch values. The diffuse colour, transparency, type and
  // KeyForFurniture close the list. Type, TintColor and ImageFade add no property of their own
  // here.
  EXPECT_EQ(namesOf(*material),
            (std::vector<std::string>{"emissive_color", "emissive_strength", "emissive_on", "roughness_value",
                                      "metallic_value", "specular_value", "refraction", "global_uv_stretch_x",
                                      "global_uv_stretch_y", "normal_value", "diffuse_color", "transparency_value",
                                      "type", "KeyForFurniture"}));
  expectColour(vectorOf(*material, "emissive_color"), {0.0f, 0.2f, 1.0f});  // 0x33 = 51 = 0.2 * 255
  // Strength is divided by 10000: 2500 gives 0.25.
  EXPECT_FLOAT_EQ(floatOf(*material, "emissive_strength"), 0.25f);
  EXPECT_EQ(intOf(*material, "emissive_on"), 1);
  EXPECT_FLOAT_EQ(floatOf(*material, "roughness_value"), 0.5f);
  EXPECT_FLOAT_EQ(floatOf(*material, "metallic_value"), 0.25f);
  EXPECT_FLOAT_EQ(floatOf(*material, "specular_value"), 0.75f);
  EXPECT_FLOAT_EQ(floatOf(*material, "refraction"), 1.5f);
  // A texture size becomes a stretch by taking its reciprocal: width 4 gives 0.25 and height 0.5
  // gives 2.
  EXPECT_FLOAT_EQ(floatOf(*material, "global_uv_stretch_x"), 0.25f);
  EXPECT_FLOAT_EQ(floatOf(*material, "global_uv_stretch_y"), 2.0f);
  // The bump amount is divided by 10: 2 gives 0.2.
  EXPECT_FLOAT_EQ(floatOf(*material, "normal_value"), 0.2f);
  expectColour(vectorOf(*material, "diffuse_color"), {1.0f, 0.0f, 0.0f});
  EXPECT_EQ(floatOf(*material, "transparency_value"), 0.0f);
  // The length is given because a string built from a plain literal would stop at the zero.
  // "template_custom" has 15 characters, and the terminator makes 16.
  EXPECT_EQ(stringOf(*material, "type"), std::string("template_custom\0", 16));
  EXPECT_EQ(stringOf(*material, "KeyForFurniture"), std::string("Red\0", 4));
}

TEST(MaterialXml, OpacityAndMaskTextureChooseTheTemplate) {
  struct Case {
    const char* body;
    float transparency;
    const char* type;
  };
  // Transparency is 1 minus opacity. The step to the transparent template lies between 0.0005,
  // still custom, and 0.002. A mask counts only when it has a Filepath: it then sets transparency
  // to 0, and turns the custom template into custom_alpha at full opacity, while opacity 0.5 still
  // selects the transparent one. A mask with only a flag or a width changes neither result.
  const Case cases[] = {
      {"", 0.0f, "template_custom"},
      {"<Opacity>0.5</Opacity>", 0.5f, "template_transparent"},
      {"<Opacity>0.998</Opacity>", 0.002f, "template_transparent"},
      {"<Opacity>0.9995</Opacity>", 0.0005f, "template_custom"},
      {"<Opacity>0.5</Opacity><MaskTexture><Filepath>m.png</Filepath></MaskTexture>", 0.0f, "template_transparent"},
      {"<Opacity>1</Opacity><MaskTexture><Filepath>m.png</Filepath></MaskTexture>", 0.0f, "template_custom_alpha"},
      {"<Opacity>1</Opacity><MaskTexture><IsInverted>true</IsInverted></MaskTexture>", 0.0f, "template_custom"},
      {"<Opacity>0.5</Opacity><MaskTexture><Width>2</Width></MaskTexture>", 0.5f, "template_transparent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const ms::MaterialPtr material = convert(c.body);
    ASSERT_TRUE(material);
    // A tolerance is needed because 1 - 0.998 is not exact in float.
    EXPECT_NEAR(floatOf(*material, "transparency_value"), c.transparency, 1e-6f);
    EXPECT_EQ(stringOf(*material, "type"), std::string(c.type) + '\0');
  }
}

// A texture with a Filepath replaces the diffuse colour by the tint; without one the diffuse
// colour stays. Brightness multiplies whichever was chosen, file or not, and each channel is then
// held to 0..1: 0.50196 * 2 = 1.0039 becomes 1, and a brightness of -1 gives 0.
TEST(MaterialXml, DiffuseTextureChoosesAndScalesTheDiffuseColour) {
  struct Case {
    const char* texture;
    std::array<float, 3> colour;
  };
  // Diffuse #FF0000, tint #808080: 0x80 / 255 = 0.50196 per channel.
  const Case cases[] = {
      {"", {1.0f, 0.0f, 0.0f}},
      {"<DiffuseTexture><Filepath>a.png</Filepath></DiffuseTexture>", {0.501961f, 0.501961f, 0.501961f}},
      {"<DiffuseTexture><Filepath>a.png</Filepath><Brightness>2</Brightness></DiffuseTexture>", {1.0f, 1.0f, 1.0f}},
      {"<DiffuseTexture><Filepath>a.png</Filepath><Brightness>0.5</Brightness></DiffuseTexture>",
       {0.250980f, 0.250980f, 0.250980f}},
      {"<DiffuseTexture><Brightness>0.5</Brightness></DiffuseTexture>", {0.5f, 0.0f, 0.0f}},
      {"<DiffuseTexture><Brightness>-1</Brightness></DiffuseTexture>", {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    const ms::MaterialPtr material =
        convert(std::string("<DiffuseColor>#FF0000</DiffuseColor><TintColor>#808080</TintColor>") + c.texture);
    ASSERT_TRUE(material);
    expectColour(vectorOf(*material, "diffuse_color"), c.colour);
  }
}

TEST(MaterialXml, NumberElementsAreConvertedAndClamped) {
  struct Case {
    const char* element;
    const char* text;
    const char* property;
    float value;
  };
  const float infinity = std::numeric_limits<float>::infinity();
  // Roughness and Metallic are held to 0..1 and IndexOfRefraction to 0..3. Bump is scaled before
  // it is clamped: -20 / 10 = -2 becomes -1, while 5 gives 0.5. The Specular row shows that
  // surrounding spaces, a leading plus and an exponent are accepted. A TextureWidth of 0 is not
  // rejected: its reciprocal is passed on as infinity.
  const Case cases[] = {
      {"Roughness", "1.5", "roughness_value", 1.0f},
      {"Roughness", "-0.5", "roughness_value", 0.0f},
      {"Metallic", "2", "metallic_value", 1.0f},
      {"Specular", " +2.5e-1 ", "specular_value", 0.25f},
      {"IndexOfRefraction", "4", "refraction", 3.0f},
      {"IndexOfRefraction", "-1", "refraction", 0.0f},
      {"BumpAmount", "-20", "normal_value", -1.0f},
      {"BumpAmount", "5", "normal_value", 0.5f},
      {"TextureWidth", "2", "global_uv_stretch_x", 0.5f},
      {"TextureWidth", "0", "global_uv_stretch_x", infinity},
      {"TextureHeight", "8", "global_uv_stretch_y", 0.125f},
      {"EmissiveStrength", "5000", "emissive_strength", 0.5f},
      {"EmissiveStrength", "0", "emissive_strength", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " " + c.text);
    const std::string body = std::string("<") + c.element + ">" + c.text + "</" + c.element + ">";
    const ms::MaterialPtr material = convert(body);
    ASSERT_TRUE(material);
    // This comparison also accepts two equal infinities, so the zero-width row needs no special
    // case.
    EXPECT_FLOAT_EQ(floatOf(*material, c.property), c.value);
  }
}

// The switch follows the sign of the strength, not its size: 0.001 scales down to 0.0000001 and
// still turns emission on, while 0 and -3 leave it off.
TEST(MaterialXml, EmissiveIsOnOnlyForAPositiveStrength) {
  const std::pair<const char*, std::int32_t> cases[] = {{"0", 0}, {"5000", 1}, {"-3", 0}, {"0.001", 1}};
  for (const auto& [text, on] : cases) {
    SCOPED_TRACE(text);
    const ms::MaterialPtr material = convert(std::string("<EmissiveStrength>") + text + "</EmissiveStrength>");
    ASSERT_TRUE(material);
    EXPECT_EQ(intOf(*material, "emissive_on"), on);
  }
}

TEST(MaterialXml, EachTextureElementGivesItsPrefixedPropertiesInOrder) {
  // The prefix does not always repeat the element's name: MaskTexture gives "transparency" and
  // BumpTexture gives "normal".
  const std::pair<const char*, std::string> textures[] = {{"DiffuseTexture", "diffuse"},
                                                          {"MaskTexture", "transparency"},
                                                          {"BumpTexture", "normal"},
                                                          {"RoughnessTexture", "roughness"},
                                                          {"SpecularTexture", "specular"}};
  for (const auto& [element, p] : textures) {
    SCOPED_TRACE(element);
    // The children stand in the reverse of the order expected below, so a converter that simply
    // followed the text would fail.
    const std::u16string xml = u"<Material><Name>Red</Name><" + wide(element) +
                               u"><Rotation>90</Rotation><V_Offset>-2</V_Offset><U_Offset>0.125</U_Offset>"
                               u"<Height>0.5</Height><Width>4</Width>"
                               u"<UseExplicitTransformation>false</UseExplicitTransformation>"
                               u"<IsInverted>true</IsInverted><Filepath>C:/t\u00e9x/a&amp;b.png</Filepath></" +
                               wide(element) + u"></Material>";
    MaterialIds ids;
    const ms::MaterialPtr material = readMaterialXml(xml.c_str(), ids);
    ASSERT_TRUE(material);
    std::vector<std::string> textureNames;
    for (const std::string& name : namesOf(*material)) {
      // The material's own diffuse_color and transparency_value share a texture prefix and must be
      // left out. The other prefixes need no such exception, because this XML has no BumpAmount,
      // Roughness or Specular element to add a value.
      if (name.starts_with(p + "_") && name != "diffuse_color" && name != "transparency_value") {
        textureNames.push_back(name);
      }
    }
    EXPECT_EQ(textureNames, (std::vector<std::string>{p + "_map", p + "_invert", p + "_uv_on", p + "_uv_stretch_x",
                                                      p + "_uv_stretch_y", p + "_uv_offset_x", p + "_uv_offset_y",
                                                      p + "_uv_rotate_angle"}));
    // The path is stored as UTF-8 with the entity decoded: the accented letter takes two bytes and
    // &amp; becomes one, so 15 bytes and the terminator make 16.
    EXPECT_EQ(stringOf(*material, p + "_map"), std::string("C:/t\xC3\xA9x/a&b.png\0", 16));
    EXPECT_EQ(intOf(*material, p + "_invert"), 1);
    EXPECT_EQ(intOf(*material, p + "_uv_on"), 0);
    // Width and height are inverted as for the whole material, 4 to 0.25 and 0.5 to 2, while
    // offsets and the angle pass through unchanged.
    EXPECT_FLOAT_EQ(floatOf(*material, p + "_uv_stretch_x"), 0.25f);
    EXPECT_FLOAT_EQ(floatOf(*material, p + "_uv_stretch_y"), 2.0f);
    EXPECT_FLOAT_EQ(floatOf(*material, p + "_uv_offset_x"), 0.125f);
    EXPECT_FLOAT_EQ(floatOf(*material, p + "_uv_offset_y"), -2.0f);
    EXPECT_FLOAT_EQ(floatOf(*material, p + "_uv_rotate_angle"), 90.0f);
  }
}

TEST(MaterialXml, TexturesAreReadInAFixedOrderWhateverTheirOrderInTheText) {
  const ms::MaterialPtr material = convert(
      "<SpecularTexture><Filepath>s</Filepath></SpecularTexture><RoughnessTexture><Filepath>r</Filepath>"
      "</RoughnessTexture><BumpTexture><Filepath>b</Filepath></BumpTexture><MaskTexture><Filepath>m</Filepath>"
      "</MaskTexture><DiffuseTexture><Filepath>d</Filepath></DiffuseTexture><Roughness>0.5</Roughness>");
  ASSERT_TRUE(material);
  // The textures stand in reverse in the text and before Roughness, yet roughness_value leads and
  // the maps follow from diffuse to specular, ahead of the closing properties.
  EXPECT_EQ(namesOf(*material),
            (std::vector<std::string>{"roughness_value", "diffuse_map", "transparency_map", "normal_map",
                                      "roughness_map", "specular_map", "diffuse_color", "transparency_value", "type",
                                      "KeyForFurniture"}));
}

// The match is exact and case-sensitive, so "False", "0" and even an empty element count as on.
TEST(MaterialXml, OnlyTheTextFalseTurnsATextureFlagOff) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"<IsInverted>false</IsInverted>", 0}, {"<IsInverted>true</IsInverted>", 1},
      {"<IsInverted>False</IsInverted>", 1}, {"<IsInverted>0</IsInverted>", 1},
      {"<IsInverted/>", 1},
  };
  for (const auto& [flag, value] : cases) {
    SCOPED_TRACE(flag);
    const ms::MaterialPtr material = convert(std::string("<BumpTexture>") + flag + "</BumpTexture>");
    ASSERT_TRUE(material);
    EXPECT_EQ(intOf(*material, "normal_invert"), value);
  }
}

TEST(MaterialXml, APropertyNamedTwiceKeepsItsFirstPlaceAndItsLastValue) {
  // The TextureWidth nested in Opacity creates diffuse_uv_stretch_x ahead of roughness_value, with
  // 1 / 2 = 0.5. The Width of DiffuseTexture then yields the same name and overwrites the value
  // with 1 / 4 = 0.25, without moving or repeating the entry.
  const ms::MaterialPtr material = convert(
      "<Opacity>1<TextureWidth>2</TextureWidth></Opacity><Roughness>0.5</Roughness>"
      "<DiffuseTexture><Width>4</Width></DiffuseTexture>");
  ASSERT_TRUE(material);
  const auto names = namesOf(*material);
  // Stops the test before the indexing below could run past a shorter list.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "diffuse_uv_stretch_x");
  EXPECT_EQ(names[1], "roughness_value");
  EXPECT_EQ(std::count(names.begin(), names.end(), "diffuse_uv_stretch_x"), 1);
  EXPECT_FLOAT_EQ(floatOf(*material, "diffuse_uv_stretch_x"), 0.25f);
}

TEST(MaterialXml, AColourOrNumberThatDoesNotParseSkipsItsPropertyWithAWarning) {
  struct Case {
    const char* body;
    const char* missing;  // the property left out, or null when only a default stays
    const char* warning;
  };
  // Besides plain words, these rows reject 1e40, which exceeds the range of float, a double sign,
  // a decimal comma, empty text and a colour with too few digits or a misplaced #. A bad
  // EmissiveStrength must leave out emissive_on as well, since that is derived from it. The
  // warning names the element, not the property, and quotes its text unchanged.
  const Case cases[] = {
      {"<Roughness>abc</Roughness>", "roughness_value",
       R"(material "Red": Roughness "abc" is not a number, property skipped)"},
      {"<Roughness>1e40</Roughness>", "roughness_value",
       R"(material "Red": Roughness "1e40" is not a number, property skipped)"},
      {"<Roughness></Roughness>", "roughness_value",
       R"(material "Red": Roughness "" is not a number, property skipped)"},
      {"<Roughness>+-1</Roughness>", "roughness_value",
       R"(material "Red": Roughness "+-1" is not a number, property skipped)"},
      {"<BumpTexture><Width>,5</Width></BumpTexture>", "normal_uv_stretch_x",
       R"(material "Red": Width ",5" is not a number, property skipped)"},
      {"<EmissiveColor>#FF00</EmissiveColor>", "emissive_color",
       R"(material "Red": EmissiveColor "#FF00" is not a colour, property skipped)"},
      {"<EmissiveColor/>", "emissive_color",
       R"(material "Red": EmissiveColor "" is not a colour, property skipped)"},
      {"<EmissiveStrength>x</EmissiveStrength>", "emissive_on",
       R"(material "Red": EmissiveStrength "x" is not a number, property skipped)"},
      {"<DiffuseColor>FF0000#</DiffuseColor>", nullptr,
       R"(material "Red": DiffuseColor "FF0000#" is not a colour, property skipped)"},
      {"<Opacity>half</Opacity>", nullptr,
       R"(material "Red": Opacity "half" is not a number, property skipped)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Made anew for each case and before the conversion, so that it holds this case's messages
    // only.
    zv::test::LogCapture log;
    const ms::MaterialPtr material = convert(std::string(c.body) + "<Metallic>0.5</Metallic>");
    ASSERT_TRUE(material);
    if (c.missing) {
      EXPECT_EQ(find(*material, c.missing), nullptr);
    }
    EXPECT_FLOAT_EQ(floatOf(*material, "metallic_value"), 0.5f);  // the conversion went on
    // Comparing the whole list also proves that nothing else was logged, neither a second warning
    // nor one for the good Metallic.
    EXPECT_EQ(log.messages(), std::vector<std::string>{c.warning});
    // Defaults stand in for a bad diffuse colour or opacity.
    expectColour(vectorOf(*material, "diffuse_color"), {1.0f, 1.0f, 1.0f});
    // An opacity that cannot be read counts as fully opaque, which also keeps the custom template.
    EXPECT_EQ(floatOf(*material, "transparency_value"), 0.0f);
    EXPECT_EQ(stringOf(*material, "type"), std::string("template_custom\0", 16));
  }
}

TEST(MaterialXml, AMaterialWithoutANameIsSkippedWithAWarning) {
  // A missing Name, a self-closed one, an empty one and one with an empty CDATA section are
  // treated alike.
  const std::u16string texts[] = {u"<Material><Opacity>0.5</Opacity></Material>",
                                  u"<Material><Name/><Opacity>0.5</Opacity></Material>",
                                  u"<Material><Name></Name></Material>",
                                  u"<Material><Name><![CDATA[]]></Name></Material>"};
  // One table serves all four texts, so an id taken by any of them would show in the check after
  // the loop.
  MaterialIds ids;
  for (const std::u16string& xml : texts) {
    zv::test::LogCapture log;
    EXPECT_EQ(readMaterialXml(xml.c_str(), ids), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"material XML without a Name, material skipped"});
  }
  EXPECT_EQ(ids.id(u"first"), 0);  // no id was taken for the nameless ones
}

TEST(MaterialXml, EmptyTextGivesNoMaterialSilentlyAndBrokenTextWithAWarning) {
  MaterialIds ids;
  zv::test::LogCapture log;
  EXPECT_EQ(readMaterialXml(nullptr, ids), nullptr);
  EXPECT_EQ(readMaterialXml(u"", ids), nullptr);
  EXPECT_EQ(readMaterialXml(u"  \n", ids), nullptr);
  // Must come before the broken text below, because the same capture then receives that warning.
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(readMaterialXml(u"<Material><Name>Red</Name>", ids), nullptr);
  // Only the number of messages is checked, so the wording of a parse error may change freely.
  EXPECT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(ids.id(u"first"), 0);
}

TEST(MaterialXml, TheFirstElementIsReadAfterAMarkDeclarationAndComment) {
  MaterialIds ids;
  // The byte order mark and white space stand before the declaration, where strict XML allows
  // nothing, so the reader has to skip them. The second top-level element is ignored rather than
  // reported as an error.
  const ms::MaterialPtr material = readMaterialXml(
      u"\uFEFF \n<?xml version=\"1.0\"?><!-- c --><Material><Name>Blue</Name></Material><Other/>", ids);
  ASSERT_TRUE(material);
  EXPECT_EQ(material->name, "Blue");
  EXPECT_EQ(material->id, 0);
}

// The id depends on the name alone: Red returns with another opacity, after Blue has taken 1, and
// still gets 0.
TEST(MaterialXml, TheSameNameKeepsItsIdAcrossConversions) {
  MaterialIds ids;
  EXPECT_EQ(readMaterialXml(materialXml("").c_str(), ids)->id, 0);
  EXPECT_EQ(readMaterialXml(u"<Material><Name>Blue</Name></Material>", ids)->id, 1);
  EXPECT_EQ(readMaterialXml(materialXml("<Opacity>0.5</Opacity>").c_str(), ids)->id, 0);
}

TEST(MaterialIds, NamesGetIdsInTheOrderFirstAskedAndKeepThem) {
  MaterialIds ids;
  EXPECT_EQ(ids.id(u"No Material"), 0);
  EXPECT_EQ(ids.id(u"Red"), 1);
  EXPECT_EQ(ids.id(u"No Material"), 0);
  EXPECT_EQ(ids.id(u"Blue"), 2);
  EXPECT_EQ(ids.name(1), u"Red");
  EXPECT_EQ(ids.name(2), u"Blue");
  // 3 is the next id to be given out and -1 lies below the range; both give an empty name instead
  // of failing.
  EXPECT_EQ(ids.name(3), u"");
  EXPECT_EQ(ids.name(-1), u"");
}

TEST(MaterialIds, ThreadsAskingAtOnceGetDistinctConsecutiveIds) {
  constexpr int kThreads = 4;
  constexpr int kNames = 200;
  MaterialIds ids;
  // Sized before the threads start, and each thread appends only to its own list, so the lists
  // need no lock and the id table is the one thing the threads contend for.
  std::vector<std::vector<std::int32_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes it while threads run. The rest is
    // captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kNames; ++i) {
        // Each round adds a name no other thread uses and then the common one, so even positions
        // hold private ids and odd positions the shared id.
        got[t].push_back(ids.id(wide("t" + std::to_string(t) + "-" + std::to_string(i))));
        got[t].push_back(ids.id(u"shared"));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::int32_t> distinct;
  std::set<std::int32_t> shared;
  for (const auto& list : got) {
    for (std::size_t i = 0; i < list.size(); i += 2) distinct.insert(list[i]);
    for (std::size_t i = 1; i < list.size(); i += 2) shared.insert(list[i]);
  }
  // More than one value would mean that two threads each registered the common name as new.
  ASSERT_EQ(shared.size(), 1u);
  distinct.insert(*shared.begin());
  // 4 * 200 private names and the shared one make 801 ids. That many distinct values between 0 and
  // 800 leave no gap, which is what the two checks of the ends add.
  EXPECT_EQ(distinct.size(), std::size_t(kThreads * kNames + 1));
  EXPECT_EQ(*distinct.begin(), 0);
  EXPECT_EQ(*distinct.rbegin(), kThreads * kNames);
}

}  // namespace
}  // namespace Zv
