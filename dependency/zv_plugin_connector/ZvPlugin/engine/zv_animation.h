// Camera animations as property bags: an animated object with its own properties and a list of
// key frames, each a bag with a time. Their JSON forms build the camera-animation message:
//
//   entity     {<its properties>..., "FrameData": [<key frame>, ...]}
//   key frame  {"FOV": [{"LT": 0.0, "LV": 42.0, "RT": 0.0, "RV": 42.0, "V": 42.0}], "T": 0.5}
//
// A key-frame curve is a double-array property holding whole groups of five doubles, each group
// in the order V, LT, LV, RT, RV (value, left tangent time and value, right tangent time and
// value); JSON members come sorted by name.
//
// Thread: no locks; records belong to the one thread driving their connector at a time.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "util/jsonable.h"
#include "engine/zv_entity.h"

namespace Zv {

class ZvAnimationKeyFrame : public IJsonable, public ZvEntity {
 public:
  explicit ZvAnimationKeyFrame(double time) : time(time) {}

  // {"T": time} plus, for each double-array property, a member holding one object per whole
  // group of five doubles ({"LT", "LV", "RT", "RV", "V"}); a trailing partial group is dropped
  // and a property of fewer than five doubles writes no member. Properties of other types are
  // not written. "T" always holds the time: a property named "T" is skipped.
  nlohmann::json toJson() const override;

  double time;
};

class ZvAnimationEntity : public IJsonable, public ZvEntity {
 public:
  // The entity's own members plus "FrameData", the array of the key frames' JSON in
  // `keyFrames` order (empty when there are none); "FrameData" replaces a property of that name.
  // Always an object.
  nlohmann::json toJson() const override;

  // In the order they were added; held by value with their properties.
  std::vector<ZvAnimationKeyFrame> keyFrames;
};

}  // namespace Zv
