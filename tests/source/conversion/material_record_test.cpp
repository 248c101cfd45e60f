/*
 * Tests how host materials become records and how those records reach the connector, as XML text
 * (V1) or as a set of typed properties (V2). Some tests pass a set of texture keys to
 * sendMaterials, which goes through the session's material map; others fill a record by hand and
 * call send on it. Either way the result is read back from the connector's bundle and compared
 * with an expected text or a sorted property list. Tests that use sendMaterials have to choose the
 * material version first, while a record sent directly takes its form from its own class.
 */
#include "conversion/materials/material_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_material.h"
#include "scoped_env.h"
#include "session/sync_session.h"
#include "status_bar.h"
#include "util/string_utils.h"
#include "temp_dir.h"
#include "wxml/xml_document.h"
#include "engine/zv_material.h"

namespace {

using cinema::String;
using Record = Zv::conversion::ZvMaterial;
using Zv::conversion::ZvMaterialV1;
using Zv::conversion::ZvMaterialV2;

// A slot of `record` with a file, as a texture export leaves it.
void addTexture(Record& record, Zv::conversion::TextureSlotId slot, const char* file) {
  auto texture = record.createTexture(slot);
  texture->sourceFile = cinema::Filename(String(file));
  texture->hasImage = true;
  // A created texture counts as a slot of the record only once it is in this list, so the push is
  // needed for send to see it.
  record.textures.push_back(std::move(texture));
}

// The tiling fills the last two of the four transform numbers, so two keys with the same string
// but different tiling stay separate entries in a MaterialSet. A null material gives an empty
// name.
Zv::TextureKey key(cinema::HostMaterial* material, const std::string& keyString, float tiling = 1) {
  return Zv::TextureKey{material, material ? material->name() : String(), String(keyString), {0, 0, tiling, tiling}};
}

// A connector property as "name = type value"; floats with all the digits a float needs.
std::string describe(const Zv::ZvProperty& property) {
  const std::string name = Zv::toUtf8(property.name) + " = ";
  switch (property.type) {
    case Zv::ZvPropertyType::Int32: return name + "int " + std::to_string(property.valueAt<int32_t>(0));
    case Zv::ZvPropertyType::Float: {
      char digits[32];
      // Nine significant digits tell any two different floats apart: 0.1f prints as 0.100000001.
      // Comparing these texts is therefore as strict as comparing the values.
      std::snprintf(digits, sizeof digits, "%.9g", double(property.valueAt<float>(0)));
      return name + "float " + digits;
    }
    case Zv::ZvPropertyType::Text: return name + "text " + Zv::toUtf8(property.text());
    // Properties of the remaining types are compared by name alone.
    default: return name + "other";
  }
}

// Expected properties are built by the same setters the entity offers, in a throwaway bag, and
// copied out before the bag is destroyed. The bag holds one entry, so begin() is that property.
Zv::ZvProperty textProperty(std::u16string name, std::u16string_view text) {
  Zv::ZvEntity bag;
  // The view need not end in a null, so it is copied into a string first; the length passed counts
  // the terminator, hence the + 1.
  bag.setString(name, std::u16string(text).c_str(), text.size() + 1);
  return bag.properties().begin()->second;
}

Zv::ZvProperty floatProperty(std::u16string name, float value) {
  Zv::ZvEntity bag;
  bag.setFloat(name, value);
  return bag.properties().begin()->second;
}

Zv::ZvProperty intProperty(std::u16string name, int32_t value) {
  Zv::ZvEntity bag;
  bag.setInt(name, value);
  return bag.properties().begin()->second;
}

// Sorting removes the storage order from the comparison but keeps duplicates, so a missing, extra
// or doubled property still makes two lists differ.
std::vector<std::string> sortedDescriptions(const std::vector<Zv::ZvProperty>& properties) {
  std::vector<std::string> texts;
  for (const Zv::ZvProperty& property : properties) texts.push_back(describe(property));
  std::sort(texts.begin(), texts.end());
  return texts;
}

std::vector<std::string> propertiesOf(const Zv::ZvMaterial& material) {
  std::vector<Zv::ZvProperty> properties;
  for (const auto& entry : material.properties()) properties.push_back(entry.second);
  return sortedDescriptions(properties);
}

// What a V2 record sends, given the values that differ from record to record.
std::vector<std::string> v2Properties(const std::u16string& name, const Record& values) {
  // The name is a separate argument because a default record does not carry the name it is sent
  // under. Opacity is turned into transparency here too, so 0.25 is expected as 0.75, and the
  // switches are expected as the integers 0 and 1. The key and the type index are not properties
  // and have to be checked separately.
  return sortedDescriptions({
      textProperty(u"name", name),
      textProperty(u"Diffuse (Color)", values.diffuseColor),
      floatProperty(u"Roughness Map (opacity)", values.roughness),
      floatProperty(u"Specular", values.specular),
      floatProperty(u"Metallic", values.metallic),
      floatProperty(u"Normal Map (opacity)", values.bumpStrength),
      floatProperty(u"AOIntensity", values.aoIntensity),
      floatProperty(u"Opacity ", 1.0f - values.opacity),
      floatProperty(u"Refraction", values.ior),
      intProperty(u"EmissiveSwitcher", values.emissiveOn),
      intProperty(u"Global_UV", values.globalUv),
      floatProperty(u"Utiling", values.uTiling),
      floatProperty(u"Vtiling", values.vTiling),
      floatProperty(u"Xmove", values.xMove),
      floatProperty(u"Ymove", values.yMove),
      floatProperty(u"Light", values.emissiveStrength),
      textProperty(u"Emissive Color", values.emissiveColor),
      intProperty(u"UV_Repair", values.uvRepair),
  });
}

// A record whose every field differs from its default and from the other fields.
void fillDistinct(Record& record) {
  // The key and display name differ because V1 writes the first and V2 the second; equal names
  // would hide a mix-up. In the same way, distinct numbers make two swapped float fields show up
  // as a mismatch.
  record.keyName = u"Glass[1]";
  record.displayName = u"Glass";
  record.materialType = 3;
  record.diffuseColor = u"#102030";
  record.emissiveColor = u"#405060";
  record.opacity = 0.25f;
  record.emissiveStrength = 2.5f;
  record.roughness = 0.5f;
  record.aoIntensity = 0.6f;
  record.bumpStrength = 0.2f;
  record.metallic = 0.7f;
  record.specular = 0.8f;
  record.ior = 1.33f;
  record.uTiling = 2;
  record.vTiling = 3;
  record.xMove = 0.15f;
  record.yMove = 0.35f;
  record.emissiveOn = true;
  record.globalUv = false;
  record.uvRepair = true;
}

// The V1 text of a record with the default values, under `name`.
std::u16string defaultXml(const std::u16string& name) {
  // The name is inserted unescaped, so callers must pass one without characters such as & or <.
  // TintColor and ImageFade keep these values for a filled record as well.
  return u"<Material><Name>" + name +
         u"</Name>\n<Type>Custom</Type>\n<Opacity>1</Opacity>\n<DiffuseColor>#FFFFFF</DiffuseColor>\n"
         u"<TintColor>#FFFFFF</TintColor>\n<ImageFade>1</ImageFade>\n<EmissiveColor>#FFFFFF</EmissiveColor>\n"
         u"<EmissiveStrength>0</EmissiveStrength>\n<Roughness>0.4</Roughness>\n<BumpAmount>1</BumpAmount>\n"
         u"<Metallic>0</Metallic>\n<Specular>0.3</Specular>\n<IndexOfRefraction>1.52</IndexOfRefraction>\n"
         u"<TextureWidth>1</TextureWidth>\n<TextureHeight>1</TextureHeight>\n</Material>\n";
}

// Gives each test a new session and connector and its own temporary directory. Members are built
// in declaration order, which matters because the environment override reads the directory's path.
class MaterialRecordTest : public testing::Test {
 protected:
  MaterialRecordTest() {
    session_.connector = Zv::createConnector();
    // The status bar is not owned by the fixture, so events left by an earlier test in the same
    // process would otherwise be counted here.
    cinema::statusBar().clear();
  }

  // Version 0 sends V1 text and version 1 sends V2 properties. The number is stored in both the
  // session and its connector, so this must be called again whenever the connector is replaced.
  void useVersion(uint32_t version) {
    session_.materialVersion = version;
    Zv::setMaterialVersion(session_.connector, static_cast<int32_t>(version));
  }

  Zv::SceneBundle& bundle() { return session_.connector->engine.bundle(); }

  // The text a V1 record handed to the connector under `name`; empty when there is none.
  std::u16string xmlOf(const std::u16string& name) {
    // The cast gives null both for an absent material and for one of the other kind, so an empty
    // text can also mean that the name holds a V2 material.
    const auto* material = dynamic_cast<const Zv::Material*>(bundle().getMaterial(name).get());
    return material ? material->toXml() : std::u16string();
  }

  const Zv::ZvMaterial& connectorMaterial(const std::u16string& name) {
    const auto* material = dynamic_cast<const Zv::ZvMaterial*>(bundle().getMaterial(name).get());
    // GoogleTest's fatal assertions need a function returning void, and this one returns a
    // reference. The exception ends the test and is reported as its failure.
    if (material == nullptr) throw std::runtime_error("no connector material " + Zv::toUtf8(name));
    return *material;
  }

  zv::test::TempDir dir_;
  zv::test::ScopedEnv appData_{"LOCALAPPDATA", dir_.str()};
  cinema::HostMaterial wood_{String("Wood")};
  cinema::HostMaterial steel_{String("Steel"), 1029501};
  Zv::SyncSession session_;
};

TEST_F(MaterialRecordTest, EmptySetEmptiesTheMapAndSendsNothing) {
  for (const uint32_t version : {0u, 1u}) {
    useVersion(version);
    // A leftover entry shows that the map is cleared even when there is nothing new to send.
    session_.materialMap["stale"] = std::make_unique<ZvMaterialV2>();
    EXPECT_TRUE(Zv::sendMaterials(session_, {})) << version;
    EXPECT_TRUE(session_.materialMap.empty()) << version;
    EXPECT_TRUE(bundle().materials.empty()) << version;
  }
}

TEST_F(MaterialRecordTest, TagsSharingAMaterialShareOneRecord) {
  useVersion(1);
  // The two Wood keys differ only in tiling, 1 and 2, so the set keeps three entries while the
  // records, filed by key string, come to two.
  const Zv::MaterialSet materials{key(&wood_, "Wood[AB12]", 1), key(&wood_, "Wood[AB12]", 2),
                                  key(&steel_, "Steel[CD34]")};
  ASSERT_EQ(materials.size(), 3u);

  ASSERT_TRUE(Zv::sendMaterials(session_, materials));

  EXPECT_EQ(session_.materialMap.size(), 2u);
  EXPECT_EQ(bundle().materials.size(), 2u);
  std::vector<std::string> texts;
  for (const cinema::StatusEvent& event : cinema::statusBar().events()) {
    if (event.kind == cinema::StatusEvent::Kind::Text) texts.push_back(event.text);
  }
  std::sort(texts.begin(), texts.end());
  // One message appears for each key in the set, not for each record, so Wood is listed twice.
  EXPECT_EQ(texts, (std::vector<std::string>{"Export Material: Steel", "Export Material: Wood",
                                             "Export Material: Wood"}));
}

// A material of a type no converter knows keeps the defaults but is sent under its own key with
// its own name, so two such materials never merge into one "Default material".
TEST_F(MaterialRecordTest, UnconvertedMaterialsKeepTheDefaultsUnderTheirKeysNames) {
  cinema::HostMaterial wood{String("Wood"), 1001};
  cinema::HostMaterial steel{String("Steel"), 1002};
  const Zv::MaterialSet materials{key(&wood, "Wood[AB12]"), key(&steel, "Steel[CD34]")};
  const Record defaults;

  useVersion(1);
  ASSERT_TRUE(Zv::sendMaterials(session_, materials));
  EXPECT_EQ(bundle().materials.size(), 2u);
  // The material is filed under the key string, while its name property holds the host material's
  // plain name.
  EXPECT_EQ(propertiesOf(connectorMaterial(u"Wood[AB12]")), v2Properties(u"Wood", defaults));
  EXPECT_EQ(propertiesOf(connectorMaterial(u"Steel[CD34]")), v2Properties(u"Steel", defaults));
  EXPECT_EQ(connectorMaterial(u"Wood[AB12]").typeIndex(), 0);
  EXPECT_EQ(session_.materialMap.at("Wood[AB12]")->displayName, u"Wood");

  session_.closeSession();
  // A new connector starts with an empty bundle, so the count of two below covers the V1 materials
  // alone. The version is set after this because it is stored in the connector as well.
  session_.connector = Zv::createConnector();
  useVersion(0);
  ASSERT_TRUE(Zv::sendMaterials(session_, materials));
  EXPECT_EQ(bundle().materials.size(), 2u);
  // Unlike V2, the V1 text carries the key string in its Name element.
  EXPECT_EQ(xmlOf(u"Wood[AB12]"), defaultXml(u"Wood[AB12]"));
  EXPECT_EQ(xmlOf(u"Steel[CD34]"), defaultXml(u"Steel[CD34]"));
}

// V2 sends the opacity as transparency under "Opacity " (trailing blank) and the bump unscaled.
TEST_F(MaterialRecordTest, V2SendsEveryFieldUnderTheRenderersName) {
  ZvMaterialV2 record;
  fillDistinct(record);
  record.send(session_.connector);

  const Zv::ZvMaterial& sent = connectorMaterial(u"Glass[1]");
  EXPECT_EQ(propertiesOf(sent), v2Properties(u"Glass", record));
  EXPECT_EQ(sent.typeIndex(), 3);
  const auto& properties = sent.properties();
  // The expected list derives transparency by a formula of its own, so these two literals pin the
  // numbers: 1 - 0.25 = 0.75, and a bump of 0.2 stays 0.2 where V1 would write 2.
  EXPECT_FLOAT_EQ(properties.at(Zv::ZvEntity::keyOf(u"Opacity ")).valueAt<float>(0), 0.75f);
  EXPECT_FLOAT_EQ(properties.at(Zv::ZvEntity::keyOf(u"Normal Map (opacity)")).valueAt<float>(0), 0.2f);
}

// V1 writes the opacity unchanged, the emission × 10000 and the bump × 10.
TEST_F(MaterialRecordTest, V1WritesEveryFieldInItsElement) {
  ZvMaterialV1 record;
  fillDistinct(record);
  record.send(session_.connector);

  // With the filled values, emission becomes 2.5 × 10000 = 25000 and bump 0.2 × 10 = 2. The
  // tilings 2 and 3 appear as TextureWidth and TextureHeight. The display name, AO intensity,
  // moves and UV switches have no element in this text.
  EXPECT_EQ(xmlOf(u"Glass[1]"),
            u"<Material><Name>Glass[1]</Name>\n<Type>Custom</Type>\n<Opacity>0.25</Opacity>\n"
            u"<DiffuseColor>#102030</DiffuseColor>\n<TintColor>#FFFFFF</TintColor>\n<ImageFade>1</ImageFade>\n"
            u"<EmissiveColor>#405060</EmissiveColor>\n<EmissiveStrength>25000</EmissiveStrength>\n"
            u"<Roughness>0.5</Roughness>\n<BumpAmount>2</BumpAmount>\n<Metallic>0.7</Metallic>\n"
            u"<Specular>0.8</Specular>\n<IndexOfRefraction>1.33</IndexOfRefraction>\n"
            u"<TextureWidth>2</TextureWidth>\n<TextureHeight>3</TextureHeight>\n</Material>\n");
}

TEST_F(MaterialRecordTest, V1EmissionIsWrittenOnlyWhenSwitchedOn) {
  struct Case {
    bool on;
    float strength;
    std::u16string written;
  };
  // The strength is scaled before it is formatted: 0.000123 gives 1.23, 12.3456789 gives
  // 123456.789 and is rounded to 123457, and 1000 gives ten million, which no longer fits six
  // digits and switches to exponent form. When switched off, a strength of 2.5 is still written as
  // 0.
  const Case cases[] = {
      {false, 2.5f, u"0"},          {true, 2.5f, u"25000"}, {true, 0.000123f, u"1.23"},
      {true, 12.3456789f, u"123457"},  // six significant digits
      {true, 1000.0f, u"1e+07"},       // the shortest form
  };
  for (const Case& c : cases) {
    ZvMaterialV1 record;
    record.emissiveOn = c.on;
    record.emissiveStrength = c.strength;
    record.send(session_.connector);
    EXPECT_NE(xmlOf(u"Default material").find(u"<EmissiveStrength>" + c.written + u"</EmissiveStrength>\n"),
              std::u16string::npos)
        << Zv::toUtf8(c.written);
  }
}

TEST_F(MaterialRecordTest, V1EscapesTheNameAndTheColours) {
  ZvMaterialV1 record;
  record.keyName = u"R&D <glass>";
  record.diffuseColor = u"#FF&<>";
  record.send(session_.connector);

  // Escaping applies to the text only; the bundle is still searched by the raw key.
  const std::u16string xml = xmlOf(u"R&D <glass>");
  EXPECT_NE(xml.find(u"<Name>R&amp;D &lt;glass&gt;</Name>\n"), std::u16string::npos);
  EXPECT_NE(xml.find(u"<DiffuseColor>#FF&amp;&lt;&gt;</DiffuseColor>\n"), std::u16string::npos);
  // Parsing the text back shows that the escaped name is well-formed XML and decodes to the
  // original key.
  wxml::XMLDocument document;
  ASSERT_EQ(document.parse(xml), wxml::XMLError::NoError);
  const wxml::XMLElement* name = document.firstChild()->firstChild()->asElement();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(wxml::elementText(*name)), u"R&D <glass>");
}

TEST_F(MaterialRecordTest, SlashInTheKeyReachesTheConnectorAsAt) {
  for (const uint32_t version : {0u, 1u}) {
    session_.closeSession();
    // Each version gets its own connector, so the size of one cannot include the material from the
    // previous round.
    session_.connector = Zv::createConnector();
    useVersion(version);
    ASSERT_TRUE(Zv::sendMaterials(session_, {key(&wood_, "Wood/Oak")}));
    EXPECT_EQ(bundle().materials.size(), 1u);
    // The record itself keeps the slash after preparation, as the preparation test below expects,
    // so the replacement belongs to the sending step.
    EXPECT_TRUE(bundle().hasMaterial(u"Wood@Oak")) << version;
  }
}

TEST_F(MaterialRecordTest, UnknownMaterialVersionFailsAndSendsNothing) {
  // The other tests use versions 0 and 1; with 2, the call must return false and leave both the
  // map and the bundle untouched.
  useVersion(2);
  EXPECT_FALSE(Zv::sendMaterials(session_, {key(&wood_, "Wood[AB12]")}));
  EXPECT_TRUE(session_.materialMap.empty());
  EXPECT_TRUE(bundle().materials.empty());
}

TEST_F(MaterialRecordTest, SlotsFollowTheRecordInListOrder) {
  ZvMaterialV1 record;
  addTexture(record, 0, "/cache/a.png");
  addTexture(record, 9, "/cache/b.png");
  record.send(session_.connector);
  const std::u16string xml = xmlOf(u"Default material");
  // Comparing from TextureHeight onwards shows that the slots come after the last plain field, in
  // the order they were added, and before the closing tag. Slot 0 becomes DiffuseTexture and slot
  // 9 MaskTexture.
  EXPECT_EQ(xml.substr(xml.find(u"<TextureHeight>")),
            u"<TextureHeight>1</TextureHeight>\n"
            u"<DiffuseTexture><Filepath>/cache/a.png</Filepath>\n<Brightness>1</Brightness>\n"
            u"<IsInverted>false</IsInverted>\n<UseExplicitTransformation>false</UseExplicitTransformation>\n"
            u"</DiffuseTexture><MaskTexture><Filepath>/cache/b.png</Filepath>\n<Brightness>1</Brightness>\n"
            u"<IsInverted>false</IsInverted>\n<UseExplicitTransformation>false</UseExplicitTransformation>\n"
            u"</MaskTexture></Material>\n");

  ZvMaterialV2 v2;
  fillDistinct(v2);
  addTexture(v2, 2, "/cache/c.png");
  addTexture(v2, 3, "/cache/d.png");
  v2.send(session_.connector);
  // Sent after the connector material was made and emptied, so the slots' properties stay:
  // each slot's path, "IsInverted" and "Local_UV".
  const auto& properties = connectorMaterial(u"Glass[1]").properties();
  // The 18 properties of the record plus three for each of the two slots: 18 + 2 × 3 = 24.
  EXPECT_EQ(properties.size(), 24u);
  EXPECT_EQ(properties.at(Zv::ZvEntity::keyOf(u"Roughness Map")).text(), u"/cache/c.png");
  EXPECT_EQ(properties.at(Zv::ZvEntity::keyOf(u"MetallicMap")).text(), u"/cache/d.png");
}

TEST_F(MaterialRecordTest, V2ResendEmptiesTheConnectorMaterialFirst) {
  ZvMaterialV2 record;
  addTexture(record, 0, "/cache/a.png");
  record.send(session_.connector);
  // If the second send only overwrote values, the three properties of the removed slot would
  // remain and the exact comparison below would fail. The changed opacity shows that new values
  // arrive too.
  record.clearTextures();
  record.opacity = 0.5f;
  record.send(session_.connector);

  EXPECT_EQ(propertiesOf(connectorMaterial(u"Default material")), v2Properties(u"Default material", record));
}

TEST_F(MaterialRecordTest, PreparationEmptiesTheSlotsAndTakesTheKeysNames) {
  struct Case {
    const char* what;
    std::optional<Zv::TextureKey> source;
    bool prepared;
    std::u16string keyName;
    std::u16string displayName;
  };
  // Preparation succeeds only for a key that has a material. A key without one is treated like no
  // key at all: its string "Lost[0000]" is ignored and both names stay at the default.
  const Case cases[] = {
      {"a key", key(&wood_, "Wood/Oak"), true, u"Wood/Oak", u"Wood"},
      {"a key without material", key(nullptr, "Lost[0000]"), false, u"Default material", u"Default material"},
      {"no key", std::nullopt, false, u"Default material", u"Default material"},
  };
  for (const Case& c : cases) {
    ZvMaterialV2 record;
    // The old texture is there so that the emptying can be seen, and it must happen even when
    // preparation returns false.
    addTexture(record, 0, "/cache/old.png");
    // The context gets a pointer to the key inside the case, which outlives it, or null when the
    // case has no key.
    const Zv::conversion::ConverterContext context{c.source ? &*c.source : nullptr};

    EXPECT_EQ(Zv::conversion::prepareMaterialRecord(record, context), c.prepared) << c.what;
    EXPECT_TRUE(record.textures.empty()) << c.what;
    EXPECT_EQ(record.keyName, c.keyName) << c.what;
    EXPECT_EQ(record.displayName, c.displayName) << c.what;
  }
}

}  // namespace
