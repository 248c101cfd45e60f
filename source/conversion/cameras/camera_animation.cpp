#include "conversion/cameras/camera_animation.h"

#include <array>
#include <cassert>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base_document.h"
#include "conversion/cameras/scene_cameras.h"
#include "conversion/units.h"
#include "host_camera.h"
#include "host_rotation.h"
#include "host_text.h"
#include "host_uuid.h"
#include "message_dialogs.h"
#include "session/sync_session.h"
#include "util/string_utils.h"
#include "sync_connector.h"

namespace Zv {

using cinema::BaseDocument;
using cinema::HostObject;
using cinema::HostTime;

namespace {

constexpr int32_t kNoKeysMessage = 10006;

// A selected camera and the span of its keys; only frames within it get key frames.
struct AnimatedCamera {
  const HostObject* camera = nullptr;
  std::u16string name;
  HostTime start;
  HostTime end;
};

struct Timing {
  HostTime saved;
  HostTime first;  // the range's start
  HostTime last;   // the range's end
  int32_t fps = 0;
};

HostTime timeParameter(const BaseDocument& document, int32_t id) {
  cinema::GeData value;
  document.GetParameter(id, value);
  return value.GetTime();
}

Timing readTiming(const BaseDocument& document) {
  cinema::GeData fps;
  document.GetParameter(cinema::documentFps, fps);
  return {document.time(), timeParameter(document, cinema::documentMinTime),
          timeParameter(document, cinema::documentMaxTime), fps.GetInt32()};
}

// Widens [camera.start, camera.end] to the keys of `tracks`; returns their key count.
int32_t spanKeys(const std::vector<cinema::AnimationTrack>& tracks, AnimatedCamera& camera) {
  int32_t keys = 0;
  for (const auto& track : tracks) {
    keys += track.keyCount();
    if (track.keys.empty()) continue;
    if (track.keys.front().time < camera.start) camera.start = track.keys.front().time;
    if (track.keys.back().time > camera.end) camera.end = track.keys.back().time;
  }
  return keys;
}

// The camera's key span, starting from the empty span [range end, 0]; nothing without any key.
std::optional<AnimatedCamera> keySpan(const HostObject& camera, const HostTime& rangeEnd) {
  AnimatedCamera animated{&camera, {}, rangeEnd, HostTime{0, 1}};
  int32_t keys = spanKeys(camera.tracks(), animated);
  for (const auto& tag : camera.tags()) keys += spanKeys(tag->tracks(), animated);
  if (keys == 0) return std::nullopt;
  return animated;
}

// `name`, or `name` followed by the first 8 characters of a new UUID text, tried until no taken
// name equals it (a second clash would replace an animation in the connector).
std::u16string uniqueName(const std::u16string& name, const std::unordered_set<std::u16string>& taken) {
  std::u16string candidate = name;
  for (uint32_t attempt = 0; taken.contains(candidate); ++attempt) {
    cinema::Uuid id;
    // Without a UUID service the attempt's number keeps the loop finite.
    const std::u16string suffix =
        id.CreateId() ? toWide(id.ToString()) : utf8ToWide(std::to_string(10000000 + attempt));
    candidate = name + suffix.substr(0, 8);
  }
  return candidate;
}

// The selected cameras in selection order, uniquely named; nothing when one has no key. Checked
// before any entity is registered, so a refusal leaves nothing behind in the connector.
std::optional<std::vector<AnimatedCamera>> collectCameras(const BaseDocument& document, const HostTime& rangeEnd) {
  std::vector<AnimatedCamera> cameras;
  std::unordered_set<std::u16string> names;
  for (const HostObject* object : document.selectedObjects()) {
    if (!object || !cinema::isCameraObject(*object)) continue;
    std::optional<AnimatedCamera> animated = keySpan(*object, rangeEnd);
    if (!animated) return std::nullopt;
    animated->name = uniqueName(toWide(object->name()), names);
    names.insert(animated->name);
    cameras.push_back(std::move(*animated));
  }
  return cameras;
}

// Each value as a key-frame group: the value, then 1.0 four times.
template <size_t N>
std::array<double, 5 * N> groups(const std::array<double, N>& values) {
  std::array<double, 5 * N> out;
  out.fill(1.0);
  for (size_t i = 0; i < N; ++i) out[5 * i] = values[i];
  return out;
}

void recordKeyFrame(SyncConnector* connector, const AnimatedCamera& animated, double seconds, double centimetres) {
  const char16_t* name = animated.name.c_str();
  const int32_t k = addKeyFrame(connector, targetCameraAnimation, name, seconds);
  const cinema::HostMatrix m = scaleMatrix(animated.camera->globalMatrix(), centimetres);
  const cinema::Vec3 hpb = cinema::matrixToHpb(m);
  const auto position = groups<3>({m.off.z, m.off.x, m.off.y});
  const auto rotation = groups<3>({hpb.y, -hpb.x, hpb.z});
  const auto fov = groups<1>({cameraFieldOfView(*animated.camera).value_or(0.0)});
  setKeyFrameVector(connector, targetCameraAnimation, name, u"Position", k, position.data(), 3);
  setKeyFrameVector(connector, targetCameraAnimation, name, u"Rotation", k, rotation.data(), 3);
  setKeyFrameValue(connector, targetCameraAnimation, name, u"FOV", k, fov.data());
}

// Plays the range frame by frame and records every camera whose key span holds the frame.
void playRange(SyncSession& session, const Timing& timing, const std::vector<AnimatedCamera>& cameras) {
  BaseDocument& document = *session.document;
  const double centimetres = unitScaleToCentimeters(&document);
  // Each frame's time is counted from the range start, not summed step by step: summing rational
  // times multiplies their denominators, which overflow within a few hundred frames.
  for (int64_t frame = 0;; ++frame) {
    const HostTime t = timing.first + cinema::frameTime(static_cast<double>(frame), timing.fps);
    if (t > timing.last) break;
    document.setTime(t);
    document.evaluate();
    for (const AnimatedCamera& animated : cameras) {
      if (animated.start <= t && t <= animated.end) {
        recordKeyFrame(session.connector, animated, (t - animated.start).seconds(), centimetres);
      }
    }
  }
  document.setTime(timing.saved);
  document.evaluate();
}

}  // namespace

int32_t syncCameraAnimation(SyncSession& session) {
  assert(session.document && session.connector);
  const BaseDocument& document = *session.document;
  const Timing timing = readTiming(document);
  // No frame step at a rate of 0 or less: the range could never be played through.
  if (timing.fps <= 0 || document.selectedObjects().empty()) return 0;
  const std::optional<std::vector<AnimatedCamera>> cameras = collectCameras(document, timing.last);
  if (!cameras) {
    cinema::MessageDialog(kNoKeysMessage);
    return 0;
  }
  const cinema::RenderSettings resolution = document.renderSettings().value_or(cinema::RenderSettings{});
  for (const AnimatedCamera& animated : *cameras) {
    session.addCameraAnimationEntity(animated.name, timing.fps, resolution.width, resolution.height);
  }
  playRange(session, timing, *cameras);
  sendCameraAnimations(session.connector);
  return static_cast<int32_t>(cameras->size());
}

}  // namespace Zv
