// Writes a material record as the renderer's "Material_2" XML: the name and library path of the
// type, then one element per property whose text is the property's values in C printf notation
// ("%d" for int32, "%g" for float), a list of values each followed by "," when a property holds
// other than one, or the text of a text property.
#include "engine/zv_material.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/material.h"
#include "util/file_utils.h"
#include "util/string_utils.h"
#include "wxml/xml_printer.h"
#include "util/zv_constants.h"

namespace Zv {
namespace {

// The formatted numbers are ASCII, so each byte is one UTF-16 unit.
std::u16string widen(const char* begin, const char* end) { return std::u16string(begin, end); }

std::u16string decimal(int32_t value) {
  char buffer[16];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return widen(buffer, end);
}

// "%g" of the value widened to double. to_chars with a precision is defined as printf in the
// "C" locale, so the decimal point stays a point whatever locale the host has set.
std::u16string general(float value) {
  char buffer[32];
  const char* end =
      std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::general, 6).ptr;
  return widen(buffer, end);
}

// Every value, each followed by ",": the renderer splits on the commas and ignores the last.
template <typename T, typename Format>
std::u16string valueList(const ZvProperty& property, Format format) {
  std::u16string text;
  for (uint64_t i = 0; i < property.count(); ++i) {
    text += format(property.valueAt<T>(i));
    text += u',';
  }
  return text;
}

// XML names cannot hold spaces, so each becomes "--".
std::u16string elementName(std::u16string_view propertyName) {
  std::u16string name;
  for (const char16_t unit : propertyName) {
    if (unit == u' ') {
      name += u"--";
    } else {
      name += unit;
    }
  }
  return name;
}

// The bag iterates in hash order; sorting by name makes the text the same on every run.
std::vector<const ZvProperty*> sortedByName(const ZvEntity::PropertyMap& properties) {
  std::vector<const ZvProperty*> sorted;
  sorted.reserve(properties.size());
  for (const auto& entry : properties) sorted.push_back(&entry.second);
  std::sort(sorted.begin(), sorted.end(),
            [](const ZvProperty* a, const ZvProperty* b) { return a->name < b->name; });
  return sorted;
}

// An index outside the library falls back to the base material rather than reading past it.
size_t knownType(int32_t typeIndex) {
  return typeIndex >= 0 && size_t(typeIndex) < materialTypeCount ? size_t(typeIndex) : 0;
}

const char16_t* libraryPath(int32_t typeIndex) { return materialLibraryPaths[knownType(typeIndex)].data(); }

// The renderer reads string properties up to their terminating zero, so it travels with them.
ms::MaterialProperty stringProperty(std::string name, std::string_view text) {
  ms::MaterialProperty property;
  property.name = std::move(name);
  const std::string bytes(text);
  property.setString(bytes.c_str(), bytes.size() + 1);
  return property;
}

// The scene-protocol form of a bag property, or nothing for a type and count it has none for.
std::optional<ms::MaterialProperty> msProperty(const ZvProperty& property) {
  const uint64_t count = property.count();
  ms::MaterialProperty result;
  result.name = toUtf8(property.name);
  if (property.type == ZvPropertyType::Int32 && count == 1) {
    result.setInt(property.valueAt<int32_t>(0));
  } else if (property.type == ZvPropertyType::Float && count == 1) {
    result.setFloat(property.valueAt<float>(0));
  } else if (property.type == ZvPropertyType::Float && count == 3) {
    result.setVector(property.valueAt<float>(0), property.valueAt<float>(1), property.valueAt<float>(2));
  } else if (property.type == ZvPropertyType::Text) {
    return stringProperty(std::move(result.name), toUtf8(property.text()));
  } else {
    return std::nullopt;
  }
  return result;
}

void writeTextElement(wxml::XMLPrinter& printer, const char16_t* name, const char16_t* text) {
  printer.openElement(name);
  printer.pushText(text);
  printer.closeElement();
}

}  // namespace

std::optional<std::u16string> materialXmlText(const ZvProperty& property) {
  const bool single = property.count() == 1;
  switch (property.type) {
    case ZvPropertyType::Int32:
      return single ? decimal(property.valueAt<int32_t>(0)) : valueList<int32_t>(property, decimal);
    case ZvPropertyType::Float:
      return single ? general(property.valueAt<float>(0)) : valueList<float>(property, general);
    case ZvPropertyType::Text:
      return property.text();
    case ZvPropertyType::Double:
      break;
  }
  return std::nullopt;
}

ZvMaterial::ZvMaterial(std::u16string name) : materialName_(std::move(name)) {}

std::u16string ZvMaterial::name() const { return materialName_; }

std::u16string ZvMaterial::toXml() const {
  wxml::XMLPrinter printer;
  printer.openElement(u"Material_2");
  writeTextElement(printer, u"id", materialName_.c_str());
  writeTextElement(printer, u"Type", libraryPath(typeIndex_));
  for (const ZvProperty* property : sortedByName(properties())) {
    const std::u16string name = elementName(property->name);
    const std::optional<std::u16string> text = materialXmlText(*property);
    if (text) {
      writeTextElement(printer, name.c_str(), text->c_str());
    } else {
      printer.openElement(name.c_str());
      printer.closeElement();
    }
  }
  printer.closeElement();
  return std::u16string(printer.resultView());
}

std::shared_ptr<ms::Material> ZvMaterial::toMsMaterial(std::u16string_view name) const {
  auto material = ms::Material::create();
  material->name = toUtf8(name);
  material->setProperty(stringProperty("KeyForFurniture", material->name));
  material->setProperty(stringProperty("type", materialTemplateNames[knownType(typeIndex_)]));
  for (const ZvProperty* property : sortedByName(properties())) {
    if (std::optional<ms::MaterialProperty> converted = msProperty(*property)) {
      material->setProperty(std::move(*converted));
    }
  }
  return material;
}

std::unordered_set<std::u16string> ZvMaterial::texturePaths() const {
  std::unordered_set<std::u16string> paths;
  for (const auto& [key, property] : properties()) {
    if (property.type != ZvPropertyType::Text) continue;
    std::u16string path = property.text();
    if (fileExists(path)) paths.insert(std::move(path));
  }
  return paths;
}

}  // namespace Zv
