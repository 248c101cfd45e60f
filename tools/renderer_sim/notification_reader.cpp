/*
 * Decodes one notification from its connection into a JSON object, once the caller has read the
 * message number. readNotification picks a decoder by that number, and each decoder takes its
 * fields off the stream strictly in wire order, because nothing marks where a field starts. The
 * two camera messages share readCamera. Errors thrown by a read pass through to the caller, and
 * the partly built object is lost.
 */
#include "notification_reader.h"

#include <array>
#include <cassert>

#include "scene_records.h"
#include "wire_reader.h"

namespace zv::sim {

namespace {

using nlohmann::json;

// The 9 floats and the field of view of a camera, into `out`.
void readCamera(Connection& connection, json& out) {
  std::array<float, 9> values;
  // One read of 36 bytes (9 x 4) straight into the array, so the floats are taken in this
  // machine's byte order.
  connection.read(values.data(), sizeof values);
  out["position"] = {values[0], values[1], values[2]};
  out["forward"] = {values[3], values[4], values[5]};
  out["up"] = {values[6], values[7], values[8]};
  out["fov"] = connection.readFloat();
}

json readSceneCameras(Connection& connection) {
  json out = {{"message", 4}, {"sceneName", connection.readText()}, {"items", json::array()}};
  const int32_t count = connection.readInt32();
  if (count < 0) throw WireError("message 4: negative item count " + std::to_string(count));
  // The items grow as they arrive, so a count larger than what is sent allocates nothing.
  for (int32_t i = 0; i < count; ++i) {
    // Elements of a braced list are evaluated from left to right, so the id is read before the
    // name, as the wire has them.
    json item = {{"id", connection.readText()}, {"name", connection.readText()}};
    readCamera(connection, item);
    out["items"].push_back(std::move(item));
  }
  return out;
}

json readViewCamera(Connection& connection) {
  json out = {{"message", 5}};
  readCamera(connection, out);
  out["syncName"] = connection.readText();
  return out;
}

json readJsonMessage(Connection& connection, int32_t message) {
  json out = {{"message", message}};
  const std::string text = connection.readText();
  if (auto parsed = parseJsonText(text)) out["json"] = std::move(*parsed);
  else out["text"] = text;
  return out;
}

}  // namespace

bool isNotification(int32_t message) {
  return message == 4 || message == 5 || message == 6 || message == 14 || message == 18;
}

json readNotification(Connection& connection, int32_t message) {
  assert(isNotification(message));
  switch (message) {
    case 4:
      return readSceneCameras(connection);
    case 5:
      return readViewCamera(connection);
    case 6: {
      json out = {{"message", 6}};
      out["path"] = connection.readText();
      out["xml"] = connection.readText();
      return out;
    }
    // By the precondition only 14 and 18 are left here.
    default:
      return readJsonMessage(connection, message);
  }
}

}  // namespace zv::sim
