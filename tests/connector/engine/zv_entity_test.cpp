/*
 * Pins down how the property bag stores values and how it turns them into JSON. A test calls
 * setters, then either looks up the stored property by the hash of its name or lets the bag write
 * its members into a JSON object and compares the dumped text. Both routes read the same stored
 * properties, so the setter tests fix the bytes and counts on which the JSON results rest. The
 * expected bytes are those of a little-endian machine.
 */
#include "engine/zv_entity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Zv;

namespace {

// Takes ints so that the tables can write 0xFE without a cast. Values are narrowed to one byte, so
// they must lie in 0 to 255.
std::vector<uint8_t> bytes(std::initializer_list<int> values) { return {values.begin(), values.end()}; }

// The properties are keyed by the hash of the name, so the name is hashed first. A missing name
// makes at() throw, which fails the test.
const ZvProperty& propertyOf(const ZvEntity& bag, std::u16string_view name) {
  return bag.properties().at(ZvEntity::keyOf(name));
}

std::string membersJson(const ZvEntity& bag) {
  // Starts as JSON null, not as an empty object, so a bag that adds no member dumps as "null".
  nlohmann::json object;
  bag.writeMembers(object);
  return object.dump();
}

}  // namespace

TEST(ZvEntityKey, IsFnv1a64OverUtf16LittleEndianBytes) {
  // "a" is the bytes 61 00: one FNV-1a round per byte.
  uint64_t a = 14695981039346656037ull;
  a = (a ^ 0x61) * 1099511628211ull;
  // XOR with zero changes nothing but the multiplication still does, so the high byte of an ASCII
  // unit counts. The product wraps modulo 2^64.
  a = (a ^ 0x00) * 1099511628211ull;

  const struct {
    std::u16string name;
    uint64_t key;
  } cases[] = {
      {u"", 14695981039346656037ull},
      {u"a", a},
      {u"a", 620337896427418084ull},
      {u"Fps", 4915377450586239376ull},
      {u"Name", 17640046010313340034ull},
      {u"name", 4412597341620004002ull},
      {u"\u00e9\u4e2d", 12185007691988495463ull},  // E9 00 2D 4E: low byte first
  };
  for (const auto& c : cases) EXPECT_EQ(ZvEntity::keyOf(c.name), c.key) << "name of " << c.name.size() << " units";
}

// The count is in elements, not bytes: u"ab" passed with length 3 keeps its zero and gives count 3
// over 6 bytes. 24.5f is 0x41C40000, hence the bytes 00 00 C4 41. An empty array still creates a
// property, with count 0.
TEST(ZvEntitySetters, StoreTypeAndElementBytesInMachineOrder) {
  const float floats[] = {1.0f, -2.0f};
  const double doubles[] = {1.0};
  const char16_t text[] = u"ab";
  const struct {
    const char* label;
    std::function<void(ZvEntity&)> set;
    ZvPropertyType type;
    uint64_t count;
    std::vector<uint8_t> data;
  } cases[] = {
      {"int", [](ZvEntity& e) { e.setInt(u"v", -2); }, ZvPropertyType::Int32, 1, bytes({0xFE, 0xFF, 0xFF, 0xFF})},
      {"float", [](ZvEntity& e) { e.setFloat(u"v", 24.5f); }, ZvPropertyType::Float, 1, bytes({0, 0, 0xC4, 0x41})},
      {"float array", [&](ZvEntity& e) { e.setFloatArray(u"v", floats, 2); }, ZvPropertyType::Float, 2,
       bytes({0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0})},
      {"empty float array", [](ZvEntity& e) { e.setFloatArray(u"v", nullptr, 0); }, ZvPropertyType::Float, 0, {}},
      {"double array", [&](ZvEntity& e) { e.setDoubleArray(u"v", doubles, 1); }, ZvPropertyType::Double, 1,
       bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
      {"string with its zero", [&](ZvEntity& e) { e.setString(u"v", text, 3); }, ZvPropertyType::Text, 3,
       bytes({0x61, 0, 0x62, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ZvEntity bag;
    c.set(bag);
    ASSERT_EQ(bag.properties().size(), 1u);
    const ZvProperty& property = propertyOf(bag, u"v");
    EXPECT_EQ(property.name, u"v");
    EXPECT_EQ(property.type, c.type);
    EXPECT_EQ(property.count(), c.count);
    EXPECT_EQ(property.data, c.data);
  }
}

TEST(ZvEntitySetters, SameNameOverwritesTypeAndSizeAndKeepsOneProperty) {
  ZvEntity bag;
  bag.setInt(u"Fps", 24);
  bag.setFloat(u"Fps", 24.5f);
  ASSERT_EQ(bag.properties().size(), 1u);
  EXPECT_EQ(propertyOf(bag, u"Fps").type, ZvPropertyType::Float);
  EXPECT_EQ(propertyOf(bag, u"Fps").count(), 1u);
  EXPECT_EQ(membersJson(bag), R"({"Fps":24.5})");

  const double curve[] = {1, 2, 3};
  bag.setDoubleArray(u"Fps", curve, 3);
  bag.setDoubleArray(u"Fps", curve, 1);  // shrinks: no stale bytes stay behind
  // Three doubles took 24 bytes and one takes 8. The ".0" in the JSON below shows a floating-point
  // value, not the int stored first.
  EXPECT_EQ(propertyOf(bag, u"Fps").data.size(), 8u);
  EXPECT_EQ(membersJson(bag), R"({"Fps":1.0})");
}

TEST(ZvEntitySetters, NamesDifferingInCaseAreTwoProperties) {
  ZvEntity bag;
  bag.setInt(u"Name", 1);
  bag.setInt(u"name", 2);
  EXPECT_EQ(bag.properties().size(), 2u);
  EXPECT_EQ(membersJson(bag), R"({"Name":1,"name":2})");
}

TEST(ZvEntitySetters, ClearLeavesTheBagAsNew) {
  ZvEntity bag;
  bag.setInt(u"a", 1);
  bag.setFloat(u"b", 2);
  bag.clear();
  EXPECT_TRUE(bag.properties().empty());
  EXPECT_EQ(membersJson(bag), "null");
  bag.setInt(u"a", 3);
  EXPECT_EQ(membersJson(bag), R"({"a":3})");
}

TEST(ZvPropertyCount, IsZeroAndWritesNoMemberForAnUnknownType) {
  // Eight bytes divide evenly into 4-byte and 8-byte elements, so the zero count has to come from
  // the type code, not from the data size.
  const ZvProperty odd{static_cast<ZvPropertyType>(7), u"x", bytes({1, 2, 3, 4, 5, 6, 7, 8})};
  EXPECT_EQ(odd.count(), 0u);
  EXPECT_FALSE(odd.jsonValue().has_value());
}

// One number is written plain, several become an array, and none writes no member; empty text
// still writes "". A float is widened to double before printing, so 0.1f shows as
// 0.10000000149011612. The JSON library dumps NaN and infinity as null.
TEST(ZvEntityJson, MemberValuesByTypeAndCount) {
  const float three[] = {1.5f, 2.5f, -0.25f};
  const float tenth[] = {0.1f};
  const double doubles[] = {0.1, -3};
  const double notNumbers[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY};
  const char16_t unicode[] = u"\u00e9\u4e2d";
  // Has no zero at its end; the one at index 2 must cut the text, so "c" does not reach the JSON.
  const char16_t cut[] = {u'a', u'b', 0, u'c'};
  const struct {
    const char* label;
    std::function<void(ZvEntity&)> set;
    const char* json;
  } cases[] = {
      {"one int", [](ZvEntity& e) { e.setInt(u"v", -5); }, R"({"v":-5})"},
      {"int extremes", [](ZvEntity& e) { e.setInt(u"v", INT32_MIN); }, R"({"v":-2147483648})"},
      {"three floats", [&](ZvEntity& e) { e.setFloatArray(u"v", three, 3); }, R"({"v":[1.5,2.5,-0.25]})"},
      {"one float is plain and exact", [&](ZvEntity& e) { e.setFloatArray(u"v", tenth, 1); },
       R"({"v":0.10000000149011612})"},
      {"no floats", [](ZvEntity& e) { e.setFloatArray(u"v", nullptr, 0); }, "null"},
      {"one double", [&](ZvEntity& e) { e.setDoubleArray(u"v", doubles, 1); }, R"({"v":0.1})"},
      {"two doubles", [&](ZvEntity& e) { e.setDoubleArray(u"v", doubles, 2); }, R"({"v":[0.1,-3.0]})"},
      {"no doubles", [](ZvEntity& e) { e.setDoubleArray(u"v", nullptr, 0); }, "null"},
      {"NaN and infinity", [&](ZvEntity& e) { e.setDoubleArray(u"v", notNumbers, 2); }, R"({"v":[null,null]})"},
      {"text with its zero", [&](ZvEntity& e) { e.setString(u"v", unicode, 3); }, "{\"v\":\"\xC3\xA9\xE4\xB8\xAD\"}"},
      {"text without a zero", [&](ZvEntity& e) { e.setString(u"v", unicode, 2); }, "{\"v\":\"\xC3\xA9\xE4\xB8\xAD\"}"},
      {"text stops at the first zero", [&](ZvEntity& e) { e.setString(u"v", cut, 4); }, R"({"v":"ab"})"},
      {"empty text is still a member", [](ZvEntity& e) { e.setString(u"v", nullptr, 0); }, R"({"v":""})"},
      {"UTF-8 member name", [](ZvEntity& e) { e.setInt(u"\u00e9", 1); }, "{\"\xC3\xA9\":1}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ZvEntity bag;
    c.set(bag);
    EXPECT_EQ(membersJson(bag), c.json);
  }
}

TEST(ZvEntityJson, MembersAreSortedByNameBytesWhateverTheInsertionOrder) {
  ZvEntity bag;
  // The order is by UTF-8 byte: the empty name, then B (0x42), Z (0x5A), _ (0x5F), a (0x61), b
  // (0x62), and last the accented letter, whose first byte is 0xC3.
  for (const char16_t* name : {u"b", u"\u00e9", u"_", u"a", u"Z", u"B", u""}) bag.setInt(name, 0);
  EXPECT_EQ(membersJson(bag), "{\"\":0,\"B\":0,\"Z\":0,\"_\":0,\"a\":0,\"b\":0,\"\xC3\xA9\":0}");
}

TEST(ZvEntityJson, WriteMembersAddsToAnExistingObject) {
  ZvEntity bag;
  bag.setInt(u"a", 1);
  // The member "a" is replaced although its old value is a string, and "z" is left as it was.
  nlohmann::json object = {{"a", "old"}, {"z", true}};
  bag.writeMembers(object);
  EXPECT_EQ(object.dump(), R"({"a":1,"z":true})");
}
