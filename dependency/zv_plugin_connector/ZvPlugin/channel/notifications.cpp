/*
 * Builds each message in memory and sends it over a connection of its own. The senders share one
 * pattern: maySend decides, a BufferSink collects the number and the fields in wire order, and
 * deliver connects, writes and closes. None of them returns a result, so a caller cannot tell a
 * skipped message from a sent one.
 */
#include "channel/notifications.h"

#include <nlohmann/json.hpp>

#include "link/local_socket_client.h"
#include "link/renderer_link.h"
#include "link/renderer_mappings.h"
#include "util/string_utils.h"
#include "engine/wire_encoding.h"
#include "engine/zv_sync.h"

namespace Zv {
namespace {

// A renderer runs and no model sync holds the socket.
bool maySend() {
  RendererLink& link = rendererLink();
  // The order matters: link.status is looked at only once readStatus has succeeded for this link.
  return readStatus(link, false) && link.status != 0 && !LocalSocketClient::instance().connected();
}

// One connection for one message; an empty message only opens and closes it.
void deliver(const BufferSink& message) {
  auto& client = LocalSocketClient::instance();
  client.connect(rendererLink().port);
  if (!message.bytes().empty()) client.sendBytes(message.bytes().data(), message.bytes().size());
  client.close();
}

void writeFloats(ByteSink& sink, const std::array<float, 9>& values) {
  // Nine raw floats, 36 bytes in host byte order and without a count, so the reader must know the
  // number.
  sink.write(values.data(), sizeof(float) * values.size());
}

}  // namespace

void sendSceneItems(ZvSync& engine, std::u16string_view sceneName) {
  if (!maySend()) return;
  BufferSink message;
  if (!sceneName.empty()) {
    writeInt32(message, 4);
    writeWideString(message, sceneName);
    writeInt32(message, checkedCount(engine.sceneItems.size()));
    for (const auto& item : engine.sceneItems) {
      writeWideString(message, item.id);
      writeWideString(message, item.name);
      writeFloats(message, item.values);
      writeFloat(message, item.fieldOfView);
    }
    // The queue is emptied before delivery, so its items are gone whatever becomes of the
    // connection.
    engine.sceneItems.clear();
  }
  deliver(message);
}

void sendCamera(const ZvSync& engine, const std::array<float, 9>& values, float fieldOfView) {
  if (!maySend()) return;
  BufferSink message;
  writeInt32(message, 5);
  writeFloats(message, values);
  writeFloat(message, fieldOfView);
  writeWideString(message, engine.syncName());
  deliver(message);
}

void sendLightsXml(std::u16string_view documentPath, std::u16string_view lightsXml) {
  if (!maySend()) return;
  BufferSink message;
  writeInt32(message, 6);
  writeWideString(message, documentPath);
  writeWideString(message, lightsXml);
  deliver(message);
}

void sendLightsJson(const ZvSync& engine) {
  if (!maySend()) return;
  // Starts as null and grows by use: [] makes it an object, and push_back turns a null member into
  // an array. Without groups or lights the matching key is therefore absent, not an empty array.
  nlohmann::json lights;
  for (const auto& [id, name] : engine.lightGroups) {
    lights["groups"].push_back({{"id", toUtf8(id)}, {"name", toUtf8(name)}});
  }
  for (const auto& [name, light] : engine.lightEntities) lights["lights"].push_back(light->toJson());
  lights["model_file_path"] = toUtf8(engine.syncName());
  BufferSink message;
  writeInt32(message, 14);
  writeWideString(message, jsonText(lights));
  deliver(message);
}

void sendCameraAnimations(ZvSync& engine) {
  if (!maySend()) return;
  nlohmann::json animations = {{"CameraAnimations", nullptr}};
  for (const auto& [name, animation] : engine.cameraAnimations) {
    animations["CameraAnimations"].push_back(animation->toJson());
  }
  BufferSink message;
  writeInt32(message, 18);
  writeWideString(message, jsonText(animations));
  deliver(message);
  // Clearing last means that an exception while the text is built or sent leaves the animations in
  // place.
  engine.cameraAnimations.clear();
}

}  // namespace Zv
