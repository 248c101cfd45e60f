// Animation tracks of objects and tags: each track animates one component of an object's
// position, rotation or scale, or one numeric parameter, through keys at host times. Values
// between keys are interpolated linearly; before the first key the first value holds, after
// the last the last.
#pragma once

#include <cstdint>
#include <vector>

#include "host_time.h"

namespace cinema {

// What a track animates: a component of the local matrix's decomposition, or parameter `id`.
enum class TrackTarget : int32_t {
  PositionX, PositionY, PositionZ,
  RotationH, RotationP, RotationB,  // radians
  ScaleX, ScaleY, ScaleZ,
  Parameter,
};

struct TrackKey {
  HostTime time;
  double value = 0;
};

// A track's curve: its keys in ascending time order.
struct AnimationTrack {
  TrackTarget target = TrackTarget::Parameter;
  int32_t parameterId = 0;  // for TrackTarget::Parameter
  std::vector<TrackKey> keys;

  int32_t keyCount() const { return static_cast<int32_t>(keys.size()); }
  // The value at `time`. Precondition: at least one key.
  double valueAt(const HostTime& time) const;
};

}  // namespace cinema
