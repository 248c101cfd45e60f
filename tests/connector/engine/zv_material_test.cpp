/*
 * Checks the two forms a material record can be turned into: an XML text and a scene-protocol
 * material. The tests fill the record through the property setters it shares with the plain bag,
 * then compare the complete XML or the complete property list, so order and extra entries count
 * too. Both forms derive from the same properties and type index but follow different rules: XML
 * replaces the spaces in names and accepts lists of any length, while the scene form keeps the
 * names and drops values it has no type for.
 */
#include "engine/zv_material.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include "assets/material.h"
#include "util/string_utils.h"
#include "temp_dir.h"

using namespace Zv;
using zv::test::TempDir;

namespace {

// Head plus tail is the whole text of material "M" without properties. The path in it is the one
// for type index 0.
const std::u16string kHead = u"<Material_2>\n    <id>M</id>\n    <Type>/Game/MatLib2/Base/Base/Base_9/m.m</Type>\n";
const std::u16string kTail = u"</Material_2>\n";

// The text of material "M" of type 0 whose only property writes `line` (without indent or line feed).
std::u16string withOneLine(const std::u16string& line) { return kHead + u"    " + line + u"\n" + kTail; }

// A property of `type` holding `values` as raw bytes, as a bag stores it.
template <typename T>
ZvProperty property(ZvPropertyType type, std::initializer_list<T> values) {
  ZvProperty p{type, u"v", std::vector<uint8_t>(values.size() * sizeof(T))};
  // For an empty list both pointers may be null, and memcpy must not be given a null pointer even
  // for zero bytes.
  if (values.size() > 0) std::memcpy(p.data.data(), values.begin(), p.data.size());
  return p;
}

void setText(ZvEntity& bag, std::u16string_view name, std::u16string_view text) {
  // A view need not end in a zero, so the text is copied into a string whose c_str() does. The + 1
  // below stores that zero along with the text.
  const std::u16string units(text);
  bag.setString(name, units.c_str(), units.size() + 1);
}

// Makes every C++ stream of the process write a comma as the decimal point while alive.
class ScopedCommaLocale {
 public:
  // The new locale owns the facet and deletes it when its last copy goes, so no delete is needed
  // here. global() returns the locale it replaces, which is kept for the destructor. A stream
  // takes the global locale when it is constructed, so this object must exist before the tested
  // code creates one.
  ScopedCommaLocale() : old_(std::locale::global(std::locale(std::locale::classic(), new Comma))) {}
  // Runs on every way out of the scope, so the comma does not leak into later tests of the same
  // process.
  ~ScopedCommaLocale() { std::locale::global(old_); }

 private:
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  std::locale old_;
};

// A scene-protocol property as "name" / type code / payload bytes, for whole-list comparisons.
struct MsProperty {
  std::string name;
  int32_t type;
  std::vector<uint8_t> bytes;
  // Compares member by member: name, type code and payload must all match.
  bool operator==(const MsProperty&) const = default;
};

// Lets a failed comparison print readable properties. The bytes are cast to int because a uint8_t
// would be printed as a character.
std::ostream& operator<<(std::ostream& out, const MsProperty& p) {
  out << p.name << " type " << p.type << " bytes";
  for (const uint8_t byte : p.bytes) out << ' ' << int(byte);
  return out;
}

// Keeps the order of the material's own list, so comparing whole lists also catches a wrong order
// and a repeated property.
std::vector<MsProperty> propertiesOf(const ms::Material& material) {
  std::vector<MsProperty> list;
  for (const ms::MaterialProperty& p : material.properties) {
    list.push_back({p.name, p.type, std::vector<uint8_t>(p.payload.cdata(), p.payload.cdata() + p.payload.size())});
  }
  return list;
}

// A string property's bytes: the text and its terminating zero.
MsProperty text(std::string name, const std::string& value) {
  std::vector<uint8_t> bytes(value.begin(), value.end());
  bytes.push_back(0);
  return {std::move(name), 6, bytes};
}

}  // namespace

TEST(ZvMaterial, NewRecordHasNameTypeZeroAndFourLines) {
  const ZvMaterial material(u"M");
  EXPECT_EQ(material.name(), u"M");
  EXPECT_EQ(material.typeIndex(), 0);
  EXPECT_EQ(material.toXml(), kHead + kTail);
}

TEST(ZvMaterial, WoodExampleThroughTheInterface) {
  auto wood = std::make_shared<ZvMaterial>(u"Wood");
  const float color[] = {0.5f, 0.25f, 1.0f};
  wood->setFloatArray(u"Base Color", color, 3);
  setText(*wood, u"map", u"a&b.png");

  // The values are set on the concrete type, and the results are read through the interface. The
  // space in "Base Color" becomes two dashes, a list ends in a comma after its last number, and
  // the ampersand is escaped.
  const std::shared_ptr<IZvMaterial> material = wood;
  EXPECT_EQ(material->name(), u"Wood");
  EXPECT_EQ(material->toXml(),
            u"<Material_2>\n"
            u"    <id>Wood</id>\n"
            u"    <Type>/Game/MatLib2/Base/Base/Base_9/m.m</Type>\n"
            u"    <Base--Color>0.5,0.25,1,</Base--Color>\n"
            u"    <map>a&amp;b.png</map>\n"
            u"</Material_2>\n");
}

// A single number stands alone, while in a longer list a comma follows each number: 1, 2, 3 gives
// "1,2,3,". Floats keep six significant digits, so 123456789 becomes 1.23457e+08, and the exponent
// form starts at 1e6, with 100000 still written out. The text is not escaped at this stage: "a<"
// comes back as it is.
TEST(MaterialXmlText, FollowsPropertyTypeAndCount) {
  const std::optional<std::u16string> none;
  const struct {
    const char* label;
    ZvProperty property;
    // No value and an empty string are different results: the first is for types without a text
    // form, such as doubles, and the second for an empty list or empty text.
    std::optional<std::u16string> text;
  } cases[] = {
      {"int", property<int32_t>(ZvPropertyType::Int32, {42}), u"42"},
      {"lowest int", property<int32_t>(ZvPropertyType::Int32, {-2147483647 - 1}), u"-2147483648"},
      {"int list", property<int32_t>(ZvPropertyType::Int32, {1, 2, 3}), u"1,2,3,"},
      {"negative int list", property<int32_t>(ZvPropertyType::Int32, {-1, 0}), u"-1,0,"},
      {"no int", property<int32_t>(ZvPropertyType::Int32, {}), u""},
      {"float 0.5", property<float>(ZvPropertyType::Float, {0.5f}), u"0.5"},
      {"float 0.1", property<float>(ZvPropertyType::Float, {0.1f}), u"0.1"},
      {"float 1e-05", property<float>(ZvPropertyType::Float, {1e-05f}), u"1e-05"},
      {"float 123456789", property<float>(ZvPropertyType::Float, {123456789.0f}), u"1.23457e+08"},
      {"float 100000", property<float>(ZvPropertyType::Float, {100000.0f}), u"100000"},
      {"float 1e6", property<float>(ZvPropertyType::Float, {1e6f}), u"1e+06"},
      {"float 0", property<float>(ZvPropertyType::Float, {0.0f}), u"0"},
      {"negative float", property<float>(ZvPropertyType::Float, {-2.75f}), u"-2.75"},
      {"tiny negative float", property<float>(ZvPropertyType::Float, {-3e-07f}), u"-3e-07"},
      {"float list", property<float>(ZvPropertyType::Float, {0.5f, -1.0f}), u"0.5,-1,"},
      {"float list in %g", property<float>(ZvPropertyType::Float, {1e-05f, 123456789.0f}), u"1e-05,1.23457e+08,"},
      {"no float", property<float>(ZvPropertyType::Float, {}), u""},
      {"double", property<double>(ZvPropertyType::Double, {1.5}), none},
      {"no double", property<double>(ZvPropertyType::Double, {}), none},
      {"text", property<char16_t>(ZvPropertyType::Text, {u'a', u'<', u'\0'}), u"a<"},
      {"text without zero", property<char16_t>(ZvPropertyType::Text, {u'a', u'b'}), u"ab"},
      {"text stops at zero", property<char16_t>(ZvPropertyType::Text, {u'a', u'\0', u'z', u'\0'}), u"a"},
      {"empty text", property<char16_t>(ZvPropertyType::Text, {u'\0'}), u""},
      {"unknown type", property<int32_t>(ZvPropertyType(7), {1}), none},
  };
  for (const auto& c : cases) EXPECT_EQ(materialXmlText(c.property), c.text) << c.label;
}

// Shows what becomes of the two kinds of empty result: an empty text gives <v></v>, while a type
// without a text form gives <v/>. Escaping happens here, when the element is written. Each space
// in a name becomes two dashes, so the two spaces in " a  b " give four.
TEST(ZvMaterial, PropertyElementsInTheText) {
  const float floats[] = {0.5f, 0.25f};
  const double doubles[] = {1.5};
  const struct {
    const char* label;
    std::function<void(ZvEntity&)> set;
    std::u16string line;
  } cases[] = {
      {"int", [](ZvEntity& e) { e.setInt(u"v", -7); }, u"<v>-7</v>"},
      {"float", [](ZvEntity& e) { e.setFloat(u"v", 123456789.0f); }, u"<v>1.23457e+08</v>"},
      {"float list", [&](ZvEntity& e) { e.setFloatArray(u"v", floats, 2); }, u"<v>0.5,0.25,</v>"},
      {"empty float list", [](ZvEntity& e) { e.setFloatArray(u"v", nullptr, 0); }, u"<v></v>"},
      {"double", [&](ZvEntity& e) { e.setDoubleArray(u"v", doubles, 1); }, u"<v/>"},
      {"type replaced", [&](ZvEntity& e) { e.setInt(u"v", 1); e.setDoubleArray(u"v", doubles, 1); }, u"<v/>"},
      {"escaped text", [](ZvEntity& e) { setText(e, u"v", u"a&b<c>d"); }, u"<v>a&amp;b&lt;c&gt;d</v>"},
      {"empty text", [](ZvEntity& e) { setText(e, u"v", u""); }, u"<v></v>"},
      {"spaces in name", [](ZvEntity& e) { e.setInt(u" a  b ", 1); }, u"<--a----b-->1</--a----b-->"},
  };
  for (const auto& c : cases) {
    ZvMaterial material(u"M");
    c.set(material);
    // Compared as UTF-8 so that a failure prints readable text instead of 16-bit units.
    EXPECT_EQ(toUtf8(material.toXml()), toUtf8(withOneLine(c.line))) << c.label;
  }
}

TEST(ZvMaterial, NumbersIgnoreTheProcessLocale) {
  // Must come before toXml(). With a decimal comma the list would read "0,5,1,25,", and its
  // numbers could no longer be told from the separators.
  ScopedCommaLocale comma;
  ZvMaterial material(u"M");
  const float values[] = {0.5f, 1.25f};
  material.setFloatArray(u"v", values, 2);
  EXPECT_EQ(material.toXml(), withOneLine(u"<v>0.5,1.25,</v>"));
}

TEST(ZvMaterial, PropertiesAreWrittenSortedByName) {
  ZvMaterial material(u"M");
  // Inserted out of order on purpose. Capitals sort before small letters, "a" before the longer "a
  // b", and the non-ASCII name comes last.
  for (const char16_t* name : {u"b", u"a b", u"B", u"a", u"\u00e9"}) material.setInt(name, 1);
  EXPECT_EQ(material.toXml(), kHead +
                                  u"    <B>1</B>\n"
                                  u"    <a>1</a>\n"
                                  u"    <a--b>1</a--b>\n"
                                  u"    <b>1</b>\n"
                                  u"    <\u00e9>1</\u00e9>\n" +
                                  kTail);
}

// An index without a path of its own, here 10 and -1, is written with the path of index 0, yet
// typeIndex() still returns the number that was set. The fallback therefore happens while writing,
// not in the setter.
TEST(ZvMaterial, IdIsEscapedAndTypeFollowsTheIndex) {
  const struct {
    int32_t index;
    std::u16string type;
  } cases[] = {
      {0, u"/Game/MatLib2/Base/Base/Base_9/m.m"},  {1, u"/Game/MatLib2/Base/Base/Base_2/m.m"},
      {6, u"/Game/MatLib2/Base/Base/Base_13/m.m"}, {9, u"/Game/MatLib2/Base/Base/Base_18/m.m"},
      {10, u"/Game/MatLib2/Base/Base/Base_9/m.m"}, {-1, u"/Game/MatLib2/Base/Base/Base_9/m.m"},
  };
  for (const auto& c : cases) {
    ZvMaterial material(u"R&D <1>");
    material.setTypeIndex(c.index);
    EXPECT_EQ(material.typeIndex(), c.index);
    EXPECT_EQ(material.toXml(),
              u"<Material_2>\n    <id>R&amp;D &lt;1&gt;</id>\n    <Type>" + c.type + u"</Type>\n</Material_2>\n")
        << "type index " << c.index;
  }
}

// Of the texts only the one naming an existing file remains: the missing file, the folder and the
// empty text are left out, as is the int property. The same path under two names appears once,
// since the result is a set.
TEST(ZvMaterial, TexturePathsHoldOnlyReadableFilesNamedByTexts) {
  TempDir dir;
  const std::u16string existing = utf8ToWide(dir.write("wood.png", "png"));
  const std::u16string missing = utf8ToWide(dir / "missing.png");
  const std::u16string folder = utf8ToWide(dir.str());

  ZvMaterial material(u"M");
  setText(material, u"diffuse", existing);
  setText(material, u"normal", missing);
  setText(material, u"folder", folder);
  setText(material, u"again", existing);
  setText(material, u"empty", u"");
  material.setInt(u"count", 1);

  EXPECT_EQ(material.texturePaths(), std::unordered_set<std::u16string>{existing});
  EXPECT_TRUE(ZvMaterial(u"M").texturePaths().empty());
}

TEST(ZvMaterialToMs, ANewRecordGivesOnlyItsKeyAndTemplate) {
  // The name passed in wins over the record's own: the record is "M", but the scene material and
  // its key property both say "Wood".
  const std::shared_ptr<ms::Material> material = ZvMaterial(u"M").toMsMaterial(u"Wood");
  ASSERT_TRUE(material);
  EXPECT_EQ(material->name, "Wood");
  EXPECT_EQ(propertiesOf(*material), (std::vector<MsProperty>{text("KeyForFurniture", "Wood"),
                                                                text("type", "template_custom")}));
}

TEST(ZvMaterialToMs, ARawXmlMaterialHasNoSceneForm) {
  const std::shared_ptr<IZvMaterial> material = std::make_shared<Material>(u"M", u"<Material/>");
  // Null is a valid answer of this interface, so a caller has to check the pointer before using
  // it.
  EXPECT_EQ(material->toMsMaterial(u"M"), nullptr);
}

TEST(ZvMaterialToMs, TheTemplateFollowsTheTypeIndex) {
  const struct {
    int32_t index;
    std::string type;
  } cases[] = {{1, "template_transparent"}, {6, "template_custom_alpha"}, {9, "template_grass"},
               {10, "template_custom"},     {-1, "template_custom"}};
  for (const auto& c : cases) {
    ZvMaterial record(u"M");
    record.setTypeIndex(c.index);
    // Element 1 is the "type" property, since the key property always comes first in a record that
    // adds none of its own. Indexes 10 and -1 fall back to the template of index 0.
    EXPECT_EQ(propertiesOf(*record.toMsMaterial(u"M"))[1], text("type", c.type)) << "type index " << c.index;
  }
}

// One int gets type code 1, one float 2, three floats 3 and text 6. Three floats are padded with a
// zero to four, which makes 16 bytes: 0.5 is 00 00 00 3F, 0.25 is 00 00 80 3E and 1 is 00 00 80
// 3F. The pair, the double and the empty list have no counterpart and leave no property behind.
TEST(ZvMaterialToMs, BagPropertiesByTypeAndCount) {
  const float pair[] = {0.5f, 0.25f};
  const float color[] = {0.5f, 0.25f, 1.0f};
  const double one[] = {1.5};
  ZvMaterial record(u"M");
  record.setInt(u"count", 7);
  record.setFloat(u"roughness", -2.0f);
  record.setFloatArray(u"pair", pair, 2);
  record.setFloatArray(u"Base Color", color, 3);
  setText(record, u"map", u"a\u00e9.png");
  record.setDoubleArray(u"double", one, 1);
  record.setFloatArray(u"none", nullptr, 0);

  // Sorted by name after the two fixed ones; the names keep their spaces.
  EXPECT_EQ(propertiesOf(*record.toMsMaterial(u"M")),
            (std::vector<MsProperty>{
                text("KeyForFurniture", "M"),
                text("type", "template_custom"),
                {"Base Color", 3, {0, 0, 0, 0x3F, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3F, 0, 0, 0, 0}},
                {"count", 1, {7, 0, 0, 0}},
                text("map", "a\xC3\xA9.png"),
                {"roughness", 2, {0, 0, 0, 0xC0}},
            }));
}

// The replaced properties keep their positions, so the key stays first although it is now an int,
// and the list holds no second entry of either name.
TEST(ZvMaterialToMs, BagPropertiesNamedLikeTheFixedOnesReplaceThemInPlace) {
  ZvMaterial record(u"M");
  setText(record, u"type", u"template_mine");
  record.setInt(u"KeyForFurniture", 3);
  EXPECT_EQ(propertiesOf(*record.toMsMaterial(u"Wood")),
            (std::vector<MsProperty>{{"KeyForFurniture", 1, {3, 0, 0, 0}}, text("type", "template_mine")}));
}
