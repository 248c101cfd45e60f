// Reads the connector's material XML (what the document conversion writes for a V1 material) into
// an `ms::Material` with the renderer's property names, for the scene-protocol engine.
//
//   <Material><Name>Red</Name><Opacity>1</Opacity><DiffuseColor>#FF0000</DiffuseColor>
//   <TintColor>#FFFFFF</TintColor><Roughness>0.5</Roughness></Material>
//
// gives the material "Red" (id from MaterialIds) with, in this order:
//   roughness_value 0.5 | diffuse_color (1, 0, 0) | transparency_value 0 |
//   type "template_custom\0" | KeyForFurniture "Red\0"
//
// Elements are read in a fixed order (material_xml.cpp); each adds its properties as it is read,
// so the property order depends only on which elements are present. The template is
// "template_custom", "template_transparent" (an opacity differing from 1) or
// "template_custom_alpha" (a mask texture file on an opaque material).
//
// A missing DiffuseColor or TintColor counts as white (the connector always writes both).
//
// Bad input never throws: a colour or number element whose text does not parse leaves its property
// out (or its default) and logs a warning; a material without a `Name` is not converted and logged.
#pragma once

#include "assets/material.h"
#include "scene_sync/material_ids.h"
#include "wxml/xml_element.h"

namespace Zv {

// Parses `xml` (UTF-16, up to its first NUL; leading whitespace and a byte-order mark skipped) and
// converts its first element. Null when the text is empty or does not parse, or when the material
// has no name. The caller registers the material (asset tracker, cache mesh) under its id.
ms::MaterialPtr readMaterialXml(const char16_t* xml, MaterialIds& ids);

// A pooled material converted from `root`, its id taken from `ids` by name; null (logged) when
// `root` has no `Name` element or an empty one.
ms::MaterialPtr convertMaterialXml(const wxml::XMLElement& root, MaterialIds& ids);

}  // namespace Zv
