// The light sync on documents built in code: the records per light family, their XML text, and
// the groups and entities a whole sync leaves in the connector's light bag (the JSON form).
#include "conversion/lights/light_sync.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "document_builder.h"
#include "session/sync_session.h"
#include "util/string_utils.h"
#include "sync_connector.h"

namespace {

using cinema::GeData;
using cinema::HostObject;
using cinema::Vec3;
using nlohmann::json;
using namespace conversion_test;

// The host object types of the three light families. Each family keeps its settings under its own
// parameter ids, so the cases pair one of these constants with ids such as 90002, 6010 or 10000.
constexpr int32_t hostLight = cinema::objectLight;
constexpr int32_t corona = Zv::objectCoronaLight;
constexpr int32_t redshift = Zv::objectRedshiftLight;
// The version at which area sizes gain the factor 10. Tests that want the earlier sizes pass this
// value minus one, so the boundary itself is what they check.
constexpr int64_t firstJsonVersion = 2000700000000;

// An enabled light with a GUID of the test's choosing (0: a fresh one).
HostObject* addLight(cinema::BaseDocument& document, int32_t type, const std::string& name, uint64_t guid = 0,
                     HostObject* parent = nullptr) {
  // The enabled switch is written explicitly, since a light whose switch reads 0 is left out of a
  // sync. The parent or the document takes ownership, and the returned pointer stays usable as
  // long as the light stays in that tree.
  auto object = std::make_unique<HostObject>(type, text(name), guid);
  object->setParameter(cinema::objectEnabled, GeData(int32_t{1}));
  return parent ? parent->appendChild(std::move(object)) : document.insertObject(std::move(object));
}

void setInt(HostObject& object, int32_t id, int32_t value) { object.setParameter(id, GeData(value)); }
void setFloat(HostObject& object, int32_t id, double value) { object.setParameter(id, GeData(value)); }
void setColour(HostObject& object, int32_t id, Vec3 colour) { object.setParameter(id, GeData(colour)); }

// Sets the offset and leaves the axes at the matrix's defaults, so a transform seen after this
// call differs from the default one in its last row alone.
void moveTo(HostObject& object, Vec3 offset) {
  cinema::HostMatrix matrix;
  matrix.off = offset;
  object.setLocalMatrix(matrix);
}

// Holds one document and one session that points at it. Tests either build single records with
// record(), or run a whole sync and read the result back from the connector through groups(),
// entities() and placements().
class LightSyncTest : public testing::Test {
 protected:
  // The document name carries an ampersand on purpose: it becomes the name of root group 0, and
  // the group tables expect it unescaped as "stage & set.c4d".
  LightSyncTest() {
    document_.SetDocumentName(cinema::Filename(text("stage & set.c4d")));
    session_.document = &document_;
    session_.connector = Zv::createConnector();  // no renderer: the sends stop at the connector
    useForm(true);
  }

  // The form and the renderer version are set separately. useForm(false) alone therefore gives XML
  // with the sizes of the first JSON version; a test that wants the earlier sizes has to pass an
  // earlier version as well.
  void useForm(bool json, int64_t version = firstJsonVersion) {
    session_.lightsAsJson = json ? 1 : 0;
    session_.rendererVersionNumber = version;
  }
  // With this scale a length of 1 becomes 100 in the records, the factor the transform and area
  // size cases count on. Nothing here resets it, so a test calls it after its cases at unit factor
  // 1.
  void useMetres() { document_.SetParameter(cinema::documentUnitScale, GeData(cinema::UnitScaleData{1, 2})); }

  // The record makeLight builds for `light` placed as itself, taken back out of the session.
  std::shared_ptr<Zv::ZvLight> record(const HostObject& light) {
    // makeLight also enters the record into the session's list. Clearing the list keeps a later
    // send from including it, while the shared pointer keeps the record alive for the caller.
    auto made = Zv::makeLight(session_, 0, light, light);
    session_.lights.clear();
    return made;
  }
  // In the XML form the text comes back as the result. In the JSON form the same write leaves an
  // entity in the connector, so a caller may ignore the string and look in entities().
  std::string xmlOf(const Zv::ZvLight& light) {
    std::u16string xml;
    light.write(xml, session_);
    return Zv::toUtf8(xml);
  }

  // The connector's group table (id → name) and light entities (key → JSON) after a sync.
  std::map<std::string, std::string> groups() const {
    std::map<std::string, std::string> out;
    for (const auto& [id, name] : session_.connector->engine.lightGroups) out[Zv::toUtf8(id)] = Zv::toUtf8(name);
    return out;
  }
  // Takes the JSON of the entities at the time of the call. A later sync does not change a map
  // already returned, so tests call this again after syncing.
  std::map<std::string, json> entities() const {
    std::map<std::string, json> out;
    for (const auto& [key, entity] : session_.connector->engine.lightEntities) out[Zv::toUtf8(key)] = entity->toJson();
    return out;
  }
  // Entity key → "group_id/light_name".
  std::map<std::string, std::string> placements() const {
    std::map<std::string, std::string> out;
    for (const auto& [key, entity] : entities()) {
      out[key] = entity["group_id"].get<std::string>() + "/" + entity["light_name"].get<std::string>();
    }
    return out;
  }
  // An entity key is the 16-digit hex GUID followed directly by the group id: GUID 0xB2 in group
  // 10000 gives 00000000000000B210000, and in the root group 00000000000000B20.
  static std::string key(const HostObject& object, const std::string& group) {
    return Zv::toUtf8(Zv::toHex16(object.guid())) + group;
  }

  // Declared before the session that points at it, so it is destroyed after the session.
  cinema::BaseDocument document_;
  Zv::SyncSession session_;
};

// The renderer types seen here are 0, 1 and 3, where 3 is the area light that carries sizes. The
// last row of each family holds a host value that falls back to 0.
TEST_F(LightSyncTest, TypeParameterMapsToTheRendererTypePerFamily) {
  struct Case {
    int32_t family, parameter, hostValue, rendererType;
  };
  const Case cases[] = {
      {hostLight, 90002, 0, 0},  {hostLight, 90002, 1, 1},  {hostLight, 90002, 8, 3},  {hostLight, 90002, 2, 0},
      {corona, 6010, 0, 3},      {corona, 6010, 1, 1},      {corona, 6010, 2, 0},      {corona, 6010, 5, 0},
      {redshift, 10000, 1, 0},   {redshift, 10000, 2, 1},   {redshift, 10000, 3, 3},   {redshift, 10000, 0, 0},
  };
  for (const Case& c : cases) {
    HostObject* light = addLight(document_, c.family, "light");
    setInt(*light, c.parameter, c.hostValue);
    EXPECT_EQ(record(*light)->lightType, c.rendererType) << c.family << " " << c.hostValue;
  }
}

// Brightness differs by family: host 0.5 gives 150 (times 300), Corona 7.5 passes unchanged, and
// Redshift 9 gives 300, the same 300 the entity test gets without setting 11001. Sizes are filled
// for type 3 and stay 0 for the Corona light of type 1.
TEST_F(LightSyncTest, EachFamilyReadsItsOwnSizesBrightnessAndColour) {
  struct Case {
    int32_t family;
    std::vector<std::pair<int32_t, double>> parameters;
    int32_t colourParameter;
    double sizeX, sizeY, brightness;
  };
  // Area lights at unit factor 1 from the first JSON renderer on: sizes × 10. Host sizes are
  // floats like the others', so 2.5 stays 2.5.
  const Case cases[] = {
      {hostLight, {{90002, 8}, {100010, 2.5}, {100011, 1.25}, {90001, 0.5}}, 90000, 25, 12.5, 150},
      {corona, {{6010, 0}, {6032, 3}, {6033, 4}, {6127, 7.5}}, 6111, 30, 40, 7.5},
      {redshift, {{10000, 3}, {11016, 1}, {11017, 2}, {11001, 9}}, 11000, 10, 20, 300},
      {corona, {{6010, 1}, {6032, 3}, {6033, 4}, {6127, 1}}, 6111, 0, 0, 1},  // not an area: no sizes
  };
  for (const Case& c : cases) {
    HostObject* light = addLight(document_, c.family, "light");
    // The type parameters go in as floats too, so a type of 8.0 must still be read as 8 for the
    // area rows to get their sizes.
    for (const auto& [id, value] : c.parameters) setFloat(*light, id, value);
    setColour(*light, c.colourParameter, {1, 0.5, 0.25});
    const auto made = record(*light);
    EXPECT_DOUBLE_EQ(made->sizeX, c.sizeX) << c.family;
    EXPECT_DOUBLE_EQ(made->sizeY, c.sizeY) << c.family;
    EXPECT_DOUBLE_EQ(made->brightness, c.brightness) << c.family;
    // Colours are scaled by 255 and not rounded: 0.5 gives 127.5 and 0.25 gives 63.75. Both are
    // exact in a float, so plain equality works.
    EXPECT_EQ(made->color, (std::array<float, 3>{255, 127.5, 63.75})) << c.family;
  }
}

// One version below the boundary 200 stays 200, even in a document in metres. At the boundary it
// becomes 200 × 100 × 10 = 200000.
TEST_F(LightSyncTest, AreaSizesTakeTheUnitAndTenFromTheFirstJsonRendererOn) {
  useMetres();
  HostObject* light = addLight(document_, hostLight, "area");
  setInt(*light, 90002, 8);
  setFloat(*light, 100010, 200);
  setFloat(*light, 100011, 100);
  const struct {
    int64_t version;
    double sizeX, sizeY;
  } cases[] = {{firstJsonVersion - 1, 200, 100}, {firstJsonVersion, 200000, 100000}};
  for (const auto& c : cases) {
    // Both rows use the XML form, which shows that the size factor follows the version number and
    // not the chosen form.
    useForm(false, c.version);
    const auto made = record(*light);
    EXPECT_DOUBLE_EQ(made->sizeX, c.sizeX) << c.version;
    EXPECT_DOUBLE_EQ(made->sizeY, c.sizeY) << c.version;
  }
}

// The tag's 2.0 gives brightness 6, three times the value, and the light's own 4 plays no part:
// without the tag it would give 4 × 300 = 1200. The colour is still scaled by 255, so 0.2 becomes
// 51.
TEST_F(LightSyncTest, PowerTagSetsTheBrightnessAndTheColourStaysScaled) {
  HostObject* light = addLight(document_, hostLight, "tagged");
  setFloat(*light, 90001, 4);
  setColour(*light, 90000, {0.2, 0.4, 1});
  auto tag = std::make_unique<cinema::HostTag>(1029526);
  tag->setParameter(1151, GeData(2.0));
  light->addTag(std::move(tag));
  const auto made = record(*light);
  EXPECT_DOUBLE_EQ(made->brightness, 6);
  EXPECT_FLOAT_EQ(made->color[0], 51);
  EXPECT_FLOAT_EQ(made->color[1], 102);
  EXPECT_FLOAT_EQ(made->color[2], 255);
}

// Each host vector (x, y, z) is written as (z, x, y), and the third axis is also negated. In the
// second case the first axis (0, 1, 0) becomes 0,0,100, the third axis (0, 0, 1) becomes
// -100,-0,-0, and the offset (1, 2, 3) becomes 300,100,200. The unit factor scales the axes as
// well as the offset.
TEST_F(LightSyncTest, TransformIsRendererOrderedInCentimetresInBothForms) {
  struct Case {
    bool metres;
    cinema::HostMatrix matrix;
    const char* text;
    std::vector<float> numbers;
  };
  // The second: turned 90 degrees about the host's z axis, at (1, 2, 3) metres.
  const Case cases[] = {
      {false, cinema::HostMatrix{}, "0,1,0,0.0,0,0,1,0.0,-1,-0,-0,0.0,0,0,0,1.0",
       {0, 1, 0, 0, 0, 0, 1, 0, -1, -0.f, -0.f, 0, 0, 0, 0, 1}},
      {true, cinema::HostMatrix{{1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
       "0,0,100,0.0,0,-100,0,0.0,-100,-0,-0,0.0,300,100,200,1.0",
       {0, 0, 100, 0, 0, -100, 0, 0, -100, -0.f, -0.f, 0, 300, 100, 200, 1}},
  };
  for (const Case& c : cases) {
    // The unit stays in metres once set, so the row at unit factor 1 has to come first.
    if (c.metres) useMetres();
    HostObject* light = addLight(document_, hostLight, "light", 0xA1);
    light->setLocalMatrix(c.matrix);
    useForm(false);
    const std::string xml = xmlOf(*record(*light));
    EXPECT_NE(xml.find(std::string("<Transform>") + c.text + "</Transform>"), std::string::npos) << xml;

    useForm(true);
    // Called for its side effect: in the JSON form the write puts the entity into the connector.
    // Both rows use GUID 0xA1 and group 0, so the second write has to replace the first entity
    // under the same key.
    xmlOf(*record(*light));
    EXPECT_EQ(entities().at("00000000000000A10")["transform"], json(c.numbers)) << c.text;
    light->remove();
  }
}

// Numbers print with six significant digits: 1234567.8 becomes 1.23457e+06 and 0.00001 becomes
// 1e-05. The version is below the JSON boundary, so the size 0.25 is written without the factor
// 10.
TEST_F(LightSyncTest, XmlElementsEscapeNamesAndPrintNumbersAsPercentG) {
  useForm(false, firstJsonVersion - 1);
  HostObject* light = addLight(document_, corona, "Key & <Fill>", 0x0123456789ABCDEF);
  moveTo(*light, {0.5, 1234567.8, -2});
  setInt(*light, 6010, 0);
  setFloat(*light, 6032, 0.25);
  setFloat(*light, 6033, 0.00001);
  setFloat(*light, 6127, 1234567.8);
  EXPECT_EQ(xmlOf(*record(*light)),
            "<LightSource><UpdateMode>0</UpdateMode><LightId>0123456789ABCDEF</LightId>"
            "<ParentGroupId>0</ParentGroupId><LightName>Key &amp; &lt;Fill&gt;</LightName>"
            "<Transform>0,1,0,0.0,0,0,1,0.0,-1,-0,-0,0.0,-2,0.5,1.23457e+06,1.0</Transform><type>3</type>"
            "<SizeX>0.25</SizeX><SizeY>1e-05</SizeY><Brightness>1.23457e+06</Brightness></LightSource>");

  // Parent -1 stands for no parent and is written as an empty element, while parent 0 is the root
  // group and is written as 0.
  const struct {
    int32_t parent;
    const char* text;
  } groupCases[] = {
      {-1, "<LightGroup><GroupId>0</GroupId><ParentGroupId></ParentGroupId><GroupName>a &amp; b</GroupName></LightGroup>"},
      {0, "<LightGroup><GroupId>10000</GroupId><ParentGroupId>0</ParentGroupId><GroupName>a &amp; b</GroupName></LightGroup>"},
  };
  for (const auto& c : groupCases) {
    auto group = Zv::makeLightGroup(session_, c.parent == -1 ? 0 : 10000, c.parent, u"a & b");
    std::u16string xml;
    group->write(xml, session_);
    EXPECT_EQ(Zv::toUtf8(xml), c.text);
  }
}

TEST_F(LightSyncTest, EntityCarriesEveryPropertyUnderLightAndGroupKey) {
  HostObject* light = addLight(document_, redshift, "Spot", 0xB2);
  setInt(*light, 10000, 3);
  setFloat(*light, 11016, 1.5);
  setFloat(*light, 11017, 0.5);
  setColour(*light, 11000, {0, 1, 0.5});
  // The group id is passed in directly and no group record is made, so this checks the entity by
  // itself, without the walk that normally numbers groups.
  Zv::makeLight(session_, 10000, *light, *light);
  Zv::sendLights(session_);
  // JSON compares numbers by value, so the integer literals match stored floats and 0 matches -0.
  // The sizes are 1.5 × 10 and 0.5 × 10.
  EXPECT_EQ(entities(), (std::map<std::string, json>{
                            {"00000000000000B210000",
                             {{"id", "00000000000000B210000"},
                              {"path", "Lights/00000000000000B2"},
                              {"light_name", "Spot"},
                              {"group_id", "10000"},
                              {"type", 3},
                              {"brightness", 300},
                              {"size_x", 15},
                              {"size_y", 5},
                              {"visible_in_reflection", 1},
                              {"transform", {0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
                              {"light_color", {0, 255, 127.5}}}}}));
  // Sending empties the session's list, so a second send would not repeat these lights.
  EXPECT_TRUE(session_.lights.empty());
}

TEST_F(LightSyncTest, NoLightsSendsTheRootGroupOnly) {
  addQuad(document_, "floor");
  EXPECT_EQ(Zv::syncLights(session_), 0);
  EXPECT_EQ(groups(), (std::map<std::string, std::string>{{"0", "stage & set.c4d"}}));
  EXPECT_TRUE(entities().empty());
  EXPECT_TRUE(session_.lightGroups.empty());
}

// The four are the lamp and its three visible instances. The hidden instance, the instance of a
// mesh and the instance without a link add neither a light nor a group.
TEST_F(LightSyncTest, InstancedLightMakesOneGroupOfFourUnderItsName) {
  HostObject* lamp = addLight(document_, hostLight, "Lamp");
  std::set<std::string> expected{key(*lamp, "10000")};
  for (const char* name : {"i1", "i2", "i3"}) expected.insert(key(*addInstance(document_, name, lamp), "10000"));
  addInstance(document_, "hidden", lamp)->setRenderMode(cinema::RenderMode::Off);
  addInstance(document_, "of a mesh", addQuad(document_, "mesh"));
  addInstance(document_, "empty", nullptr);

  EXPECT_EQ(Zv::syncLights(session_), 4);
  EXPECT_EQ(groups(), (std::map<std::string, std::string>{{"0", "stage & set.c4d"}, {"10000", "Lamp"}}));
  std::set<std::string> keys;
  for (const auto& [entityKey, placement] : placements()) {
    keys.insert(entityKey);
    // Instances are placed under the linked light's name, not their own: i1 arrives as Lamp. They
    // differ by key, which is built from the instance's own GUID.
    EXPECT_EQ(placement, "10000/Lamp") << entityKey;
  }
  EXPECT_EQ(keys, expected);
}

TEST_F(LightSyncTest, ClonerGroupsTheLightsOfEveryFamilyInItsCache) {
  HostObject* cloner = addObject(document_, cinema::objectCloner, "Cloner");
  HostObject* bulb = addLight(document_, hostLight, "Bulb", 0xB1, cloner);
  HostObject* beam = addLight(document_, redshift, "Beam", 0xB2, cloner);
  // The bit marks the originals as input of the cloner, so the sync counts the three copies and
  // not five lights.
  for (HostObject* child : {bulb, beam}) child->setBit(cinema::bitControlObject, true);
  // The generated copies repeat their originals' GUIDs, as the host's copies do: the two copies
  // of one bulb stay two lights.
  auto cache = std::make_unique<HostObject>(cinema::objectNull, text("copies"));
  for (HostObject* original : {bulb, bulb, beam}) {
    auto copy = std::make_unique<HostObject>(original->type(), original->name(), original->guid());
    copy->setOrigin(original);
    cache->appendChild(std::move(copy));
  }
  cloner->setCache(std::move(cache));

  EXPECT_EQ(Zv::syncLights(session_), 3);
  EXPECT_EQ(groups(), (std::map<std::string, std::string>{{"0", "stage & set.c4d"}, {"10000", "Cloner"}}));
  // A multiset, because the two bulb copies have the same placement text. That both appear also
  // proves that their entity keys differ, since placements() is a map.
  std::multiset<std::string> placed;
  for (const auto& [entityKey, placement] : placements()) placed.insert(placement);
  EXPECT_EQ(placed, (std::multiset<std::string>{"10000/Bulb", "10000/Bulb", "10000/Beam"}));
}

TEST_F(LightSyncTest, CopiesInACacheKeepTheirIdsWhenTheCacheIsRebuilt) {
  // Two cloners of one bulb each; every cache holds three copies that repeat the bulb's GUID.
  const auto addCloner = [&](uint64_t guid) {
    // Built by hand rather than with addObject because the expected ids depend on the cloner's
    // GUID, which must therefore be fixed.
    auto object = std::make_unique<HostObject>(cinema::objectCloner, text("Cloner"), guid);
    object->setParameter(cinema::objectEnabled, GeData(int32_t{1}));
    HostObject* cloner = document_.insertObject(std::move(object));
    addLight(document_, hostLight, "Bulb", 0, cloner)->setBit(cinema::bitControlObject, true);
    return cloner;
  };
  const auto copies = [](const HostObject& cloner) {
    auto cache = std::make_unique<HostObject>(cinema::objectNull, text("copies"));
    for (int i = 0; i < 3; ++i) {
      // All copies repeat one GUID, so an id taken straight from the copy would merge the three
      // into one entity.
      auto copy = std::make_unique<HostObject>(hostLight, text("Bulb"), cloner.firstChild()->guid());
      copy->setOrigin(cloner.firstChild());
      cache->appendChild(std::move(copy));
    }
    return cache;
  };
  const auto lightIds = [&] {
    Zv::syncLights(session_);
    std::set<std::string> ids;
    // The path is "Lights/" plus the id, and the prefix is 7 characters long. The entity key would
    // not do, as it ends with the group id.
    for (const auto& [entityKey, entity] : entities()) ids.insert(entity["path"].get<std::string>().substr(7));
    return ids;
  };
  HostObject* first = addCloner(0xC1);
  HostObject* second = addCloner(0xC2);
  for (HostObject* cloner : {first, second}) cloner->setCache(copies(*cloner));

  // Taken from the cloner's GUID and the copy's place in its cache, whatever its address.
  const std::set<std::string> expected{"EB6AC13DDD1A3D84", "B51B68703E335882", "512EDBB95EF327CD",
                                       "398B2DA687403523", "44D64C56803E4674", "3461EDA6783250CD"};
  EXPECT_EQ(lightIds(), expected);
  // Rebuilt while the old caches still stand, so every copy has a new address.
  for (HostObject* cloner : {first, second}) {
    auto rebuilt = copies(*cloner);
    cloner->setCache(std::move(rebuilt));
  }
  // An id that changed with the rebuild would make this set differ from the one found in the first
  // sync.
  EXPECT_EQ(lightIds(), expected);
}

// The two bulbs agree in GUID, in the GUID of the inner generator and in their place inside it.
// What separates them is which inner copy they hang under, so the id must take in the whole way
// down from the outer cloner.
TEST_F(LightSyncTest, CopiesOfGeneratorCopiesStayApart) {
  // A cloner whose cache holds two copies of an inner generator (one GUID between them); each
  // copy holds one copy of the bulb, the first in its cache, the second in its deform cache.
  auto made = std::make_unique<HostObject>(cinema::objectCloner, text("Cloner"), 0xD1);
  made->setParameter(cinema::objectEnabled, GeData(int32_t{1}));
  HostObject* cloner = document_.insertObject(std::move(made));
  HostObject* bulb = addLight(document_, hostLight, "Bulb", 0xB1, cloner);
  bulb->setBit(cinema::bitControlObject, true);
  auto cache = std::make_unique<HostObject>(cinema::objectNull, text("copies"));
  for (const bool deformed : {false, true}) {
    auto inner = std::make_unique<HostObject>(cinema::objectCloner, text("Inner"), 0xD2);
    auto held = std::make_unique<HostObject>(cinema::objectNull, text("held"));
    // appendChild returns the object now owned by the holder, which allows setting its origin
    // after the move.
    held->appendChild(std::make_unique<HostObject>(hostLight, text("Bulb"), 0xB1))->setOrigin(bulb);
    if (deformed) {
      inner->setDeformCache(std::move(held));
    } else {
      inner->setCache(std::move(held));
    }
    cache->appendChild(std::move(inner));
  }
  cloner->setCache(std::move(cache));

  EXPECT_EQ(Zv::syncLights(session_), 2);
  std::set<std::string> keys;
  for (const auto& [entityKey, placement] : placements()) keys.insert(entityKey);
  // Both keys end in 10000: the nested generator opens no group of its own, and the two lights
  // share the outer cloner's.
  EXPECT_EQ(keys, (std::set<std::string>{"945AE42C731E0FC110000", "691EE21FF48A486A10000"}));
}

// The four are the shown light, the one under a disabled parent, the hidden light that an instance
// links to, and that instance. The hidden light without an instance and the disabled one are
// missing.
TEST_F(LightSyncTest, HiddenOrDisabledLightsStayOutUnlessInstancesLinkToThem) {
  addLight(document_, hostLight, "shown", 0x1);
  addLight(document_, hostLight, "hidden", 0x2)->setRenderMode(cinema::RenderMode::Off);
  setInt(*addLight(document_, corona, "disabled", 0x3), cinema::objectEnabled, 0);
  HostObject* off = addObject(document_, cinema::objectNull, "off");
  setInt(*off, cinema::objectEnabled, 0);
  addLight(document_, redshift, "under a disabled parent", 0x4, off);  // the parent's switch is its own
  HostObject* linked = addLight(document_, hostLight, "linked", 0x5);
  linked->setRenderMode(cinema::RenderMode::Off);
  addInstance(document_, "instance", linked);

  EXPECT_EQ(Zv::syncLights(session_), 4);
  const auto placed = placements();
  EXPECT_EQ(placed.at("00000000000000010"), "0/shown");
  EXPECT_EQ(placed.at("00000000000000040"), "0/under a disabled parent");
  EXPECT_EQ(placed.at("000000000000000510000"), "10000/linked");
  EXPECT_EQ(placed.size(), 4u);
}

// First stands before Second in the document, yet Second gets 10000, because numbers are given
// when an instance is met and not when the light is.
TEST_F(LightSyncTest, GroupsAreNumberedInTheOrderTheWalkMeetsThem) {
  // The walk takes the whole top level before any children, so the nested instance of the
  // first lamp comes after the top-level instance of the second.
  HostObject* rig = addObject(document_, cinema::objectNull, "Rig");
  HostObject* first = addLight(document_, hostLight, "First");
  HostObject* second = addLight(document_, hostLight, "Second");
  addInstance(document_, "to second", second);
  addInstance(document_, "to first", first, rig);

  EXPECT_EQ(Zv::syncLights(session_), 4);
  EXPECT_EQ(groups(), (std::map<std::string, std::string>{
                          {"0", "stage & set.c4d"}, {"10000", "Second"}, {"10001", "First"}}));
  // The linked light itself moves into the group its instance opened, so its key ends in 10001 and
  // not in the root's 0.
  EXPECT_EQ(placements().at(key(*first, "10001")), "10001/First");
}

// Both lights report type 3: the host light through its value 8, the Corona one through the
// missing parameter.
TEST_F(LightSyncTest, StatisticsListTypesInBothFormsAndCountEntitiesOnly) {
  HostObject* area = addLight(document_, hostLight, "area");
  setInt(*area, 90002, 8);
  addLight(document_, corona, "corona");  // 6010 absent reads 0: an area light
  for (const bool json : {false, true}) {
    useForm(json, json ? firstJsonVersion : firstJsonVersion - 1);
    // Without the clear, entries from the XML pass would still be there in the JSON pass and blur
    // the comparison.
    session_.statistics.clear();
    EXPECT_EQ(Zv::syncLights(session_), 2);
    EXPECT_EQ(std::get<std::vector<std::string>>(session_.statistics.at("dcclight_type")),
              (std::vector<std::string>{"3", "3"}));
    // The count belongs to the JSON form. The XML pass must not even create the entry, so its
    // absence is checked, not a zero.
    if (json) {
      EXPECT_EQ(std::get<int32_t>(session_.statistics.at("light_number")), 2);
    } else {
      EXPECT_FALSE(session_.statistics.contains("light_number"));
    }
  }
}

}  // namespace
