// The notification messages, each alone on its own connection, after its int32 number:
//
//   4  scene cameras  wide scene name; int32 N; N x {wide id; wide name; 9 floats; float fov}
//   5  view camera    9 floats; float fov; wide sync name
//   6  lights as XML  wide first text (the document path); wide lights XML
//   14 lights JSON    wide JSON {"groups":[...],"lights":[...],"model_file_path":...}
//   18 camera anim.   wide JSON {"CameraAnimations":[...] | null}
//
// The 9 floats of a camera are its position, forward axis and up axis, 3 each.
// Nothing is answered.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "connection.h"

namespace zv::sim {

bool isNotification(int32_t message);

// Decodes the rest of notification `message` (precondition: `isNotification`):
//   4  {"message":4, "sceneName", "items":[{"id","name","position","forward","up","fov"}]}
//   5  {"message":5, "position","forward","up","fov", "syncName"}
//   6  {"message":6, "path", "xml"}
//   14, 18  {"message":n, "json": parsed}; the text under "text" when it is not JSON
// ConnectionError or WireError when the message is cut short or malformed.
nlohmann::json readNotification(Connection& connection, int32_t message);

}  // namespace zv::sim
