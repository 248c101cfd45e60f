// Small documents for the conversion tests, built in code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base_document.h"
#include "host_object.h"

namespace conversion_test {

// Every name in these builders passes through here, so tests can write plain UTF-8 literals.
inline cinema::String text(const std::string& utf8) { return cinema::String(utf8); }

// An enabled object of `type` named `name`, under `parent` (or at the document's top level).
inline cinema::HostObject* addObject(cinema::BaseDocument& document, int32_t type, const std::string& name,
                                     cinema::HostObject* parent = nullptr) {
  auto object = std::make_unique<cinema::HostObject>(type, text(name));
  // Set explicitly because collectObjectForSync passes over an object whose enabled parameter is
  // 0; a test switches one off by writing 0 here afterwards.
  object->setParameter(cinema::objectEnabled, cinema::GeData(int32_t{1}));
  // Ownership moves into the parent or the document, so the returned pointer is only borrowed and
  // must not outlive that tree.
  return parent ? parent->appendChild(std::move(object)) : document.insertObject(std::move(object));
}

// Polygons index into `points`, so both must be given together and agree: with four points the
// valid indices are 0 to 3.
inline void setGeometry(cinema::HostObject& object, std::vector<cinema::Vec3> points,
                        std::vector<cinema::Polygon4> polygons) {
  auto pointTag = std::make_unique<cinema::PointTag>();
  pointTag->points = std::move(points);
  auto polygonTag = std::make_unique<cinema::PolygonTag>();
  polygonTag->polygons = std::move(polygons);
  object.addTag(std::move(pointTag));
  object.addTag(std::move(polygonTag));
}

// A polygon object holding one unit quad (0, 1, 2, 3) in the XY plane.
inline cinema::HostObject* addQuad(cinema::BaseDocument& document, const std::string& name,
                                   cinema::HostObject* parent = nullptr) {
  cinema::HostObject* quad = addObject(document, cinema::objectPolygon, name, parent);
  setGeometry(*quad, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
  return quad;
}

// A null `target` is allowed and stores a link to nothing. Tests use that for an empty instance,
// and to build a cycle whose first link is filled in later.
inline cinema::HostObject* addInstance(cinema::BaseDocument& document, const std::string& name,
                                       cinema::HostNode* target, cinema::HostObject* parent = nullptr) {
  cinema::HostObject* instance = addObject(document, cinema::objectInstance, name, parent);
  instance->setParameter(cinema::instanceLink, cinema::GeData(cinema::LinkValue{target}));
  return instance;
}

inline cinema::TextureTag* addTextureTag(cinema::HostObject& object, cinema::HostMaterial* material,
                                         const std::string& selection = "") {
  auto tag = std::make_unique<cinema::TextureTag>();
  tag->setMaterial(material);
  // An empty `selection` leaves the restriction untouched instead of writing an empty one.
  if (!selection.empty()) tag->setRestriction(text(selection));
  return object.addTag(std::move(tag));
}

inline cinema::SelectionTag* addSelectionTag(cinema::HostObject& object, const std::string& name,
                                             std::vector<cinema::SelectionRange> ranges) {
  auto tag = std::make_unique<cinema::SelectionTag>(text(name));
  // All ranges go into the one selection of this tag, so a single name can cover several separate
  // runs.
  for (const auto& range : ranges) tag->selection.selectRange(range.first, range.last);
  return object.addTag(std::move(tag));
}

// The key is stored beside the name, not derived from it, so two materials may share a name and
// still differ in key.
inline cinema::HostMaterial* addMaterial(cinema::BaseDocument& document, const std::string& name,
                                         const std::string& key) {
  auto material = std::make_unique<cinema::HostMaterial>(text(name));
  material->setUniqueData(1055557, key);
  return document.addMaterial(std::move(material));
}

}  // namespace conversion_test
