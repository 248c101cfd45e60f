// The small messages the plug-in sends the renderer outside a model sync. Each goes over a
// connection of its own (connect, write, close; no answer is read), and only when the renderer
// runs (its status mapping reads a status other than 0) and no model sync holds the socket:
//   4  scene cameras    wide scene name, int32 N, N x (wide id, wide name, 9 floats, float fov)
//   5  view camera      9 floats, float fov, wide sync name
//   6  lights as XML    wide first text (the document path), wide lights XML
//   14 lights as JSON   wide {"groups":[{"id","name"}...],"lights":[...],"model_file_path":...}
//   18 camera animation wide {"CameraAnimations":[...]} or {"CameraAnimations":null}
// every message opening with its int32 number.
//
// Thread: the host's main thread.
#pragma once

#include <array>
#include <string_view>

namespace Zv {

class ZvSync;

// Sends the queued scene cameras and empties the queue; with an empty scene name nothing is
// written and the queue kept.
void sendSceneItems(ZvSync& engine, std::u16string_view sceneName);
void sendCamera(const ZvSync& engine, const std::array<float, 9>& values, float fieldOfView);
void sendLightsXml(std::u16string_view documentPath, std::u16string_view lightsXml);
void sendLightsJson(const ZvSync& engine);
// Sends every camera animation and then forgets them; a send the guard stops keeps them.
void sendCameraAnimations(ZvSync& engine);

}  // namespace Zv
