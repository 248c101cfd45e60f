// The reading order, which fixes the property order:
//   1. Name (name and id), DiffuseColor, Opacity (its TextureWidth / TextureHeight children give
//      the diffuse uv stretch), EmissiveColor, EmissiveStrength, Roughness, Metallic, Specular,
//      IndexOfRefraction, TextureWidth, TextureHeight, BumpAmount, TintColor;
//   2. DiffuseTexture: picks the final diffuse colour (the tint when it has a file), scales it by
//      Brightness, then adds its texture properties ("diffuse_...");
//   3. MaskTexture ("transparency_..."): a file makes a transparent material opaque, or an opaque
//      one "template_custom_alpha";
//   4. BumpTexture ("normal_..."), RoughnessTexture ("roughness_..."), SpecularTexture
//      ("specular_...");
//   5. diffuse_color, transparency_value, type, KeyForFurniture.
// Properties go through ms::Material::setProperty, so a name added twice keeps its first place.
#include "scene_sync/material_xml.h"

#include "util/string_utils.h"
#include "wxml/xml_document.h"
#include "engine/zv_color.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Zv {
namespace {

// An opacity this close to 1 counts as opaque.
constexpr float kOpacityTolerance = 0.001f;

// White by default, so a material without a DiffuseColor or TintColor element, or with an
// unreadable one, ends up with white in its place.
struct Rgb {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
};

using NumberRule = float (*)(float);

float asIs(float n) { return n; }
float reciprocal(float n) { return 1.0f / n; }  // a width of 0 gives +inf, as the renderer expects
float unitRange(float n) { return std::clamp(n, 0.0f, 1.0f); }

std::u16string_view nameOf(const wxml::XMLElement& element) {
  const char16_t* name = wxml::resolveText(element.value());
  return name ? std::u16string_view(name) : std::u16string_view();
}

// Looks at direct children only, compares names exactly, case included, and returns the first
// match; later elements of the same name are ignored.
const wxml::XMLElement* findChildElement(const wxml::XMLNode& parent, std::u16string_view name) {
  for (const wxml::XMLNode* node = parent.firstChild(); node; node = node->nextSibling()) {
    const wxml::XMLElement* element = node->asElement();
    if (element && nameOf(*element) == name) return element;
  }
  return nullptr;
}

// Skips nodes that are not elements, so a declaration or comment ahead of the root does no harm.
const wxml::XMLElement* firstElement(const wxml::XMLNode& parent) {
  for (const wxml::XMLNode* node = parent.firstChild(); node; node = node->nextSibling()) {
    if (const wxml::XMLElement* element = node->asElement()) return element;
  }
  return nullptr;
}

// An element without text reads as empty.
std::string textOf(const wxml::XMLElement& element) { return wstringToUtf8(wxml::elementText(element)); }

// As strtof reads in the "C" locale (the writer's decimal point is always "."): leading whitespace
// and one "+" skipped, the longest number taken, what follows ignored. Nothing for text that holds
// no number or one outside the float range.
std::optional<float> parseNumber(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\n\v\f\r");
  if (start == std::string_view::npos) return std::nullopt;
  text.remove_prefix(start);
  // from_chars accepts no leading plus, so it is removed here. The plus of "+-3" stays, which
  // makes the parse fail; without that check the text would read as -3.
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Covers both text without a number and a value out of range: " +2.5cm" gives 2.5, while "abc"
  // and "1e99" give nothing.
  if (error != std::errc()) return std::nullopt;
  return value;
}

// Adds the properties of one material as its elements are read; see the top of the file.
class MaterialReader {
 public:
  // Keeps references only, so the material and the XML tree must outlive the reader.
  MaterialReader(ms::Material& material, const wxml::XMLElement& root) : material_(material), root_(root) {}

  void readTopLevel();
  void readDiffuseTexture();
  void readMaskTexture();
  void readTexture(std::u16string_view element, std::string_view prefix);
  void addFinalProperties();

 private:
  std::optional<float> number(const wxml::XMLElement& element) const;
  std::optional<Rgb> colour(const wxml::XMLElement& element) const;
  std::optional<float> childNumber(const wxml::XMLElement& parent, std::u16string_view name) const;
  std::optional<Rgb> childColour(std::u16string_view name) const;

  void addNumber(const wxml::XMLElement& parent, std::u16string_view element, std::string property, NumberRule rule);
  void addTextureProperties(const wxml::XMLElement& texture, std::string_view prefix);
  template <class Setter>
  void add(std::string name, Setter set);
  void addInt(std::string name, std::int32_t value);
  void addFloat(std::string name, float value);
  void addVector(std::string name, const Rgb& value);
  void addString(std::string name, const std::string& text);
  void warnSkipped(const wxml::XMLElement& element, std::string_view what, const std::string& text) const;

  ms::Material& material_;
  const wxml::XMLElement& root_;
  // Starts as the opaque template; readTopLevel and readMaskTexture may change it before
  // addFinalProperties writes it as "type".
  const char* template_ = "template_custom";
  float opacity_ = 1.0f;
  Rgb diffuse_;
  Rgb tint_;
  // Set to the diffuse colour by readTopLevel, then possibly replaced and scaled by
  // readDiffuseTexture.
  Rgb finalDiffuse_;
};

// Must run before the other read steps: it fills the opacity, template and colours that the
// diffuse and mask steps go on to change. A missing or unreadable element leaves the member's
// default.
void MaterialReader::readTopLevel() {
  if (auto value = childColour(u"DiffuseColor")) diffuse_ = *value;
  if (const wxml::XMLElement* opacity = findChildElement(root_, u"Opacity")) {
    if (auto value = number(*opacity)) opacity_ = *value;
    // With the tolerance of 0.001, an opacity of 0.9995 still counts as opaque, while 0.5 selects
    // the transparent template.
    if (std::fabs(opacity_ - 1.0f) >= kOpacityTolerance) template_ = "template_transparent";
    addNumber(*opacity, u"TextureWidth", "diffuse_uv_stretch_x", reciprocal);
    addNumber(*opacity, u"TextureHeight", "diffuse_uv_stretch_y", reciprocal);
  }
  if (auto value = childColour(u"EmissiveColor")) addVector("emissive_color", *value);
  if (auto strength = childNumber(root_, u"EmissiveStrength")) {
    addFloat("emissive_strength", *strength / 10000.0f);  // the XML carries 1/10000 units
    // Derived from the same element, so the switch exists only together with a strength: 5000
    // gives strength 0.5 and 1, while 0 gives strength 0 and 0.
    addInt("emissive_on", *strength > 0.0f ? 1 : 0);
  }
  addNumber(root_, u"Roughness", "roughness_value", unitRange);
  addNumber(root_, u"Metallic", "metallic_value", unitRange);
  addNumber(root_, u"Specular", "specular_value", unitRange);
  addNumber(root_, u"IndexOfRefraction", "refraction", [](float n) { return std::clamp(n, 0.0f, 3.0f); });
  addNumber(root_, u"TextureWidth", "global_uv_stretch_x", reciprocal);
  addNumber(root_, u"TextureHeight", "global_uv_stretch_y", reciprocal);
  // Tenths, limited to one either way: 5 gives 0.5, and 25 gives 1 rather than 2.5.
  addNumber(root_, u"BumpAmount", "normal_value", [](float n) { return std::clamp(n / 10.0f, -1.0f, 1.0f); });
  if (auto value = childColour(u"TintColor")) tint_ = *value;
  // Needed for materials without a DiffuseTexture, where readDiffuseTexture returns at once and
  // this value is the one written.
  finalDiffuse_ = diffuse_;
}

void MaterialReader::readDiffuseTexture() {
  const wxml::XMLElement* texture = findChildElement(root_, u"DiffuseTexture");
  if (!texture) return;
  // The element's presence decides, even when its text is empty. The tint then replaces the
  // diffuse colour altogether, and is white when the material has no TintColor.
  if (findChildElement(*texture, u"Filepath")) finalDiffuse_ = tint_;
  // Applies with or without a file, and limits each channel after scaling: (0.8, 0.5, 0.2) at
  // brightness 1.5 becomes (1, 0.75, 0.3).
  if (auto brightness = childNumber(*texture, u"Brightness")) {
    for (float* channel : {&finalDiffuse_.r, &finalDiffuse_.g, &finalDiffuse_.b}) {
      *channel = unitRange(*channel * *brightness);
    }
  }
  addTextureProperties(*texture, "diffuse");
}

// Needs the opacity from readTopLevel and must run before addFinalProperties. With a Filepath,
// opacity 0.4 becomes 1, so transparency_value is written as 0 while the type stays
// "template_transparent". Without one, the texture's properties are added but opacity and template
// stay as they were.
void MaterialReader::readMaskTexture() {
  const wxml::XMLElement* texture = findChildElement(root_, u"MaskTexture");
  if (!texture) return;
  addTextureProperties(*texture, "transparency");
  if (!findChildElement(*texture, u"Filepath")) return;
  // The mask takes over transparency: a material with its own opacity keeps the template but
  // becomes opaque; an opaque one becomes a cut-out.
  if (std::fabs(opacity_ - 1.0f) >= kOpacityTolerance) opacity_ = 1.0f;
  else template_ = "template_custom_alpha";
}

void MaterialReader::readTexture(std::u16string_view element, std::string_view prefix) {
  if (const wxml::XMLElement* texture = findChildElement(root_, element)) addTextureProperties(*texture, prefix);
}

// Runs last because the earlier steps may still change the colour, opacity and template.
// Transparency is the complement of opacity: 0.25 is written as 0.75.
void MaterialReader::addFinalProperties() {
  addVector("diffuse_color", finalDiffuse_);
  addFloat("transparency_value", 1.0f - opacity_);
  addString("type", template_);
  addString("KeyForFurniture", material_.name);
}

// Each property is added only when its element is present, so no defaults are written. The prefix
// keeps the textures apart: Width 4 under "normal" becomes normal_uv_stretch_x 0.25.
void MaterialReader::addTextureProperties(const wxml::XMLElement& texture, std::string_view prefix) {
  const std::string p(prefix);
  // Only the exact text "false" gives 0; "False", "0" and empty text all give 1.
  const auto flag = [](const wxml::XMLElement& element) { return textOf(element) == "false" ? 0 : 1; };
  if (const wxml::XMLElement* path = findChildElement(texture, u"Filepath")) addString(p + "_map", textOf(*path));
  if (const wxml::XMLElement* inverted = findChildElement(texture, u"IsInverted")) {
    addInt(p + "_invert", flag(*inverted));
  }
  if (const wxml::XMLElement* explicitUv = findChildElement(texture, u"UseExplicitTransformation")) {
    addInt(p + "_uv_on", flag(*explicitUv));
  }
  addNumber(texture, u"Width", p + "_uv_stretch_x", reciprocal);
  addNumber(texture, u"Height", p + "_uv_stretch_y", reciprocal);
  addNumber(texture, u"U_Offset", p + "_uv_offset_x", asIs);
  addNumber(texture, u"V_Offset", p + "_uv_offset_y", asIs);
  addNumber(texture, u"Rotation", p + "_uv_rotate_angle", asIs);
}

// Unreadable text is logged and then looks like a missing element to the callers, so one bad value
// costs its own property and not the material.
std::optional<float> MaterialReader::number(const wxml::XMLElement& element) const {
  const std::string text = textOf(element);
  const auto value = parseNumber(text);
  if (!value) warnSkipped(element, "a number", text);
  return value;
}

// Relies on ZvColor throwing invalid_argument for text it cannot read; an exception of another
// type would pass through to the caller.
std::optional<Rgb> MaterialReader::colour(const wxml::XMLElement& element) const {
  const std::string text = textOf(element);
  try {
    const ZvColor parsed(text.c_str());
    return Rgb{parsed.r, parsed.g, parsed.b};
  } catch (const std::invalid_argument&) {
    warnSkipped(element, "a colour", text);
    return std::nullopt;
  }
}

// A missing element gives nothing silently; the warning is kept for an element that is there but
// cannot be read.
std::optional<float> MaterialReader::childNumber(const wxml::XMLElement& parent, std::u16string_view name) const {
  const wxml::XMLElement* element = findChildElement(parent, name);
  return element ? number(*element) : std::nullopt;
}

std::optional<Rgb> MaterialReader::childColour(std::u16string_view name) const {
  const wxml::XMLElement* element = findChildElement(root_, name);
  return element ? colour(*element) : std::nullopt;
}

// The rule is a plain function pointer, so a lambda passed here cannot capture. It runs only on a
// value that was read, so a missing element never reaches the reciprocal.
void MaterialReader::addNumber(const wxml::XMLElement& parent, std::u16string_view element, std::string property,
                               NumberRule rule) {
  if (auto value = childNumber(parent, element)) addFloat(std::move(property), rule(*value));
}

// Fills the property completely before handing it over. The setter runs inside this call, which is
// why the callers' lambdas may capture their arguments by reference.
template <class Setter>
void MaterialReader::add(std::string name, Setter set) {
  ms::MaterialProperty property;
  property.name = std::move(name);
  set(property);
  material_.setProperty(std::move(property));
}

void MaterialReader::addInt(std::string name, std::int32_t value) {
  add(std::move(name), [&](ms::MaterialProperty& property) { property.setInt(value); });
}

void MaterialReader::addFloat(std::string name, float value) {
  add(std::move(name), [&](ms::MaterialProperty& property) { property.setFloat(value); });
}

void MaterialReader::addVector(std::string name, const Rgb& value) {
  add(std::move(name), [&](ms::MaterialProperty& property) { property.setVector(value.r, value.g, value.b); });
}

// The renderer reads the text with its terminating zero.
void MaterialReader::addString(std::string name, const std::string& text) {
  add(std::move(name), [&](ms::MaterialProperty& property) { property.setString(text.c_str(), text.size() + 1); });
}

void MaterialReader::warnSkipped(const wxml::XMLElement& element, std::string_view what,
                                 const std::string& text) const {
  spdlog::warn("material \"{}\": {} \"{}\" is not {}, property skipped", material_.name, toUtf8(nameOf(element)),
               text, what);
}

}  // namespace

// Returns null for a document that is empty, does not parse or has no element; only the parse
// error is logged here. The document is local, so the conversion has to finish with the tree
// before returning.
ms::MaterialPtr readMaterialXml(const char16_t* xml, MaterialIds& ids) {
  wxml::XMLDocument document;
  const wxml::XMLError error = document.parse(xml);
  if (error == wxml::XMLError::EmptyDocument) return nullptr;  // null, empty or only whitespace
  if (error != wxml::XMLError::NoError) {
    spdlog::warn("material XML does not parse (error {}), material skipped", static_cast<int>(error));
    return nullptr;
  }
  const wxml::XMLElement* root = firstElement(document);
  return root ? convertMaterialXml(*root, ids) : nullptr;
}

ms::MaterialPtr convertMaterialXml(const wxml::XMLElement& root, MaterialIds& ids) {
  const wxml::XMLElement* nameElement = findChildElement(root, u"Name");
  const char16_t* name = nameElement ? wxml::elementText(*nameElement) : nullptr;
  // Checked before an id is asked for, so a skipped material does not use one up.
  if (name == nullptr || *name == u'\0') {
    spdlog::warn("material XML without a Name, material skipped");
    return nullptr;
  }
  ms::MaterialPtr material = ms::Material::create();
  // Set before the reader starts, because its warnings and the KeyForFurniture property take the
  // name from the material.
  material->name = wstringToUtf8(name);
  // The id is looked up by the UTF-16 name from the XML, not by the UTF-8 copy, so two materials
  // of the same name share one id.
  material->id = ids.id(name);

  MaterialReader reader(*material, root);
  reader.readTopLevel();
  reader.readDiffuseTexture();
  reader.readMaskTexture();
  reader.readTexture(u"BumpTexture", "normal");
  reader.readTexture(u"RoughnessTexture", "roughness");
  reader.readTexture(u"SpecularTexture", "specular");
  reader.addFinalProperties();
  return material;
}

}  // namespace Zv
