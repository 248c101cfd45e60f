// What the material converters' tests share: a record read back as a summary a table can state,
// and the host-material set-up they all use.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "conversion/materials/material_record.h"
#include "host_material.h"
#include "host_shader.h"
#include "util/string_utils.h"

namespace converter_test {

using cinema::GeData;
using cinema::HostMaterial;
using cinema::HostShader;
using cinema::Vec3;

// The V2 slot names by slot id, to read a record's slots back as ids.
inline const std::u16string v2SlotNames[] = {u"Diffuse Map",  u"SpecularMap", u"Roughness Map", u"MetallicMap",
                                      u"Normal Map One", u"AOMap",     u"EmissiveMask",  u"VideoTexture",
                                      u"Height Map",   u"OpacityMap"};

// What a converter wrote, in a form a table can state.
struct Summary {
  std::u16string diffuse = u"#FFFFFF";
  std::u16string emissive = u"#FFFFFF";
  bool emissiveOn = false;
  float emissiveStrength = 0;
  float opacity = 1;
  int32_t materialType = 0;
  float ior = 1.52f;
  float roughness = 0.4f;
  float specular = 0.3f;
  float metallic = 0;
  float bump = 0.1f;
  std::vector<int> slots;

  bool operator==(const Summary& o) const {
    const auto near = [](float a, float b) { return std::fabs(a - b) < 1e-6f; };
    return diffuse == o.diffuse && emissive == o.emissive && emissiveOn == o.emissiveOn &&
           near(emissiveStrength, o.emissiveStrength) && near(opacity, o.opacity) && materialType == o.materialType &&
           near(ior, o.ior) && near(roughness, o.roughness) && near(specular, o.specular) &&
           near(metallic, o.metallic) && near(bump, o.bump) && slots == o.slots;
  }
};

inline void PrintTo(const Summary& s, std::ostream* out) {
  *out << "diffuse " << Zv::toUtf8(s.diffuse) << ", emissive " << Zv::toUtf8(s.emissive) << " on " << s.emissiveOn
       << " x" << s.emissiveStrength << ", opacity " << s.opacity << ", type " << s.materialType << ", ior " << s.ior
       << ", roughness " << s.roughness << ", specular " << s.specular << ", metallic " << s.metallic << ", bump "
       << s.bump << ", slots";
  for (const int slot : s.slots) *out << ' ' << slot;
}

inline int slotIdOf(const Zv::conversion::ZvTexture& texture) {
  for (int id = 0; id < 10; ++id) {
    if (v2SlotNames[id] == texture.slotName) return id;
  }
  return -1;
}

inline Summary summarise(const Zv::conversion::ZvMaterial& record) {
  Summary s{record.diffuseColor, record.emissiveColor, record.emissiveOn, record.emissiveStrength,
            record.opacity,      record.materialType,  record.ior,        record.roughness,
            record.specular,     record.metallic,      record.bumpStrength, {}};
  for (const auto& texture : record.textures) s.slots.push_back(slotIdOf(*texture));
  return s;
}

// Puts `value` into parameter `id` of the material.
inline void set(HostMaterial& material, int32_t id, double value) { material.setParameter(id, GeData(value)); }
inline void set(HostMaterial& material, int32_t id, int32_t value) { material.setParameter(id, GeData(value)); }
inline void set(HostMaterial& material, int32_t id, Vec3 value) { material.setParameter(id, GeData(value)); }

// A shader of a type the strategies pass over quickly: a sampler with no file has no image.
inline HostShader* link(HostMaterial& material, int32_t id) {
  return material.linkShader(material, id, std::make_unique<HostShader>(cinema::shaderSampler));
}
inline void linkNowhere(HostMaterial& material, int32_t id) { material.setParameter(id, GeData(cinema::LinkValue{})); }

}  // namespace converter_test
