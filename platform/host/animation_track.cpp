#include "animation_track.h"

#include <algorithm>
#include <cassert>

namespace cinema {

double AnimationTrack::valueAt(const HostTime& time) const {
  assert(!keys.empty() && "valueAt: a track without keys has no value");
  // Interpolation runs on seconds, so keys given at different frame rates mix.
  const double at = time.seconds();
  if (at <= keys.front().time.seconds()) return keys.front().value;
  if (at >= keys.back().time.seconds()) return keys.back().value;
  // The first key after `at`; the one before it exists, since `at` lies past the first key.
  const auto later = [](double t, const TrackKey& key) { return t < key.time.seconds(); };
  const auto after = std::upper_bound(keys.begin(), keys.end(), at, later);
  const TrackKey& before = *(after - 1);
  const double span = after->time.seconds() - before.time.seconds();
  const double weight = span > 0 ? (at - before.time.seconds()) / span : 1.0;
  return before.value + (after->value - before.value) * weight;
}

}  // namespace cinema
