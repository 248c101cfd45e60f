// The connector's own material record: a named property bag with a material type, filled
// property by property and turned into the renderer's "Material_2" XML on demand.
//
//   <Material_2>
//       <id>Wood</id>
//       <Type>/Game/MatLib2/Base/Base/Base_9/m.m</Type>
//       <Base--Color>0.5,0.25,1,</Base--Color>
//       <map>a&amp;b.png</map>
//   </Material_2>
//
// Thread: no lock; a record is filled and read by the one thread that drives its scene bundle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "engine/zv_entity.h"
#include "engine/zv_material_interface.h"

namespace Zv {

class ZvMaterial final : public IZvMaterial, public ZvEntity {
 public:
  // `name` is kept as given (the connector has already replaced each "/" by "@").
  explicit ZvMaterial(std::u16string name);

  // A copy of the name given at construction.
  std::u16string name() const override;

  // The "Material_2" text: the elements "id" (the name) and "Type" (the library path of the
  // type), then one element per property, sorted by name (UTF-16 units ascending), each named
  // by the property's name with every space replaced by "--" and holding materialXmlText of the
  // property: an empty text gives <a></a>, no text the empty element <a/>. Texts are escaped
  // (&amp; &lt; &gt;); names are written as they are. Indented four spaces per level, each line
  // ends with a line feed. A type index outside 0 to 9 is written as type 0, the base material.
  std::u16string toXml() const override;

  // A pooled scene-protocol material named `name` (UTF-8) with the string properties
  // "KeyForFurniture" (the name) and "type" (the template of the type; type 0's for an index
  // outside 0 to 9), then the properties of the bag sorted by name, under their UTF-8 names:
  //   int32, one value -> int        float, one value -> float      float, three -> vector
  //   text -> string (UTF-8 with its terminating zero)              anything else is left out
  // A bag property named like one set before replaces its value in place.
  std::shared_ptr<ms::Material> toMsMaterial(std::u16string_view name) const override;

  // The material type, 0 for a new record. The setter stores any value; only 0 to 9 name a
  // type of the renderer's library (see toXml for the others).
  int32_t typeIndex() const { return typeIndex_; }
  void setTypeIndex(int32_t index) { typeIndex_ = index; }

  // The value of every text property that names a file which opens for reading (opened and
  // closed again at once); other properties and texts naming no readable file are skipped
  // without a message.
  std::unordered_set<std::u16string> texturePaths() const;

 private:
  std::u16string materialName_;
  int32_t typeIndex_ = 0;
};

// The text of a property's element in the "Material_2" XML, before escaping, or nothing when
// the property is written as an empty element:
//   int32, one value:     "%d"            int32, other counts:  each value in "%d" then ","
//   float, one value:     "%g"            float, other counts:  each value in "%g" then ","
//   text:                 the text up to its terminating zero
//   double or any other:  nothing
// "%g" is of the float widened to double; numbers are written the same in every locale.
std::optional<std::u16string> materialXmlText(const ZvProperty& property);

}  // namespace Zv
