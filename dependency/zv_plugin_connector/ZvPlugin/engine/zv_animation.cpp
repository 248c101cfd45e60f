/*
 * Builds the JSON of a camera animation from the top down: the entity writes its own properties,
 * then asks each key frame for its object, which cuts its double arrays into groups of five.
 */
#include "engine/zv_animation.h"

#include "util/string_utils.h"

namespace Zv {
namespace {

constexpr uint64_t curveGroupSize = 5;

nlohmann::json curveGroups(const ZvProperty& curve) {
  nlohmann::json groups = nlohmann::json::array();
  // With 12 doubles, groups start at 0 and 5; 10 + 5 exceeds 12, so the last two are left out.
  for (uint64_t first = 0; first + curveGroupSize <= curve.count(); first += curveGroupSize) {
    groups.push_back({{"V", curve.valueAt<double>(first)},
                      {"LT", curve.valueAt<double>(first + 1)},
                      {"LV", curve.valueAt<double>(first + 2)},
                      {"RT", curve.valueAt<double>(first + 3)},
                      {"RV", curve.valueAt<double>(first + 4)}});
  }
  return groups;
}

}  // namespace

nlohmann::json ZvAnimationKeyFrame::toJson() const {
  nlohmann::json object = {{"T", time}};
  for (const auto& [key, property] : properties()) {
    if (property.type != ZvPropertyType::Double || property.count() < curveGroupSize) continue;
    // "T" is the key's time; a curve of that name would overwrite it, so the time wins.
    if (property.name == u"T") continue;
    object[toUtf8(property.name)] = curveGroups(property);
  }
  return object;
}

nlohmann::json ZvAnimationEntity::toJson() const {
  nlohmann::json object;
  writeMembers(object);
  // Set after the properties so it wins over one of the same name; it also turns a still-null
  // value into an object.
  nlohmann::json& frames = object["FrameData"] = nlohmann::json::array();
  for (const ZvAnimationKeyFrame& keyFrame : keyFrames) frames.push_back(keyFrame.toJson());
  return object;
}

}  // namespace Zv
