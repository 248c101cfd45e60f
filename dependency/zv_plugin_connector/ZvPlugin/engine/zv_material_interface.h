// The connector's material interface, and `Material`, a material given as ready XML text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace ms {
class Material;
}

namespace Zv {

class IZvMaterial {
 public:
  virtual ~IZvMaterial() = default;
  virtual std::u16string name() const = 0;
  // The material as XML, as the renderer receives it and the package stores it.
  virtual std::u16string toXml() const = 0;
  // The material as the scene protocol's material record, under `name` (its name in the scene
  // bundle). Empty for a material that has no such form, as a raw XML material.
  virtual std::shared_ptr<ms::Material> toMsMaterial(std::u16string_view name) const;
};

inline std::shared_ptr<ms::Material> IZvMaterial::toMsMaterial(std::u16string_view) const { return nullptr; }

class Material final : public IZvMaterial {
 public:
  Material(std::u16string name, std::u16string xml) : name_(std::move(name)), xml_(std::move(xml)) {}
  std::u16string name() const override { return name_; }
  std::u16string toXml() const override { return xml_; }
  void setXml(std::u16string xml) { xml_ = std::move(xml); }

 private:
  std::u16string name_;
  std::u16string xml_;
};

}  // namespace Zv
