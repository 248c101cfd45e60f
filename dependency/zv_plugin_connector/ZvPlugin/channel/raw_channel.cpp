#include "channel/raw_channel.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "link/local_socket_client.h"
#include "os/shared_memory.h"
#include "link/renderer_link.h"
#include "util/result_codes.h"
#include "util/string_utils.h"
#include "engine/sync_stream.h"
#include "engine/wire_encoding.h"
#include "util/zv_constants.h"
#include "engine/zv_sync.h"

namespace Zv {
namespace {

size_t wideSize(std::u16string_view text) { return 2 * text.size(); }

// The renderer's answer to the handshake, as a result code and the log line that goes with it.
struct HandshakeOutcome {
  int32_t result;
  const char* logText;
};

HandshakeOutcome outcomeOf(std::optional<int32_t> status) {
  switch (status.value_or(-1)) {
    case 0: return {resultSuccess, "sync success"};
    case 1: return {resultUserCancel, "user cancel"};
    case 2: return {resultBusyRendering, "render busy rendering"};
    case 3: return {resultNotOpen, "zv not open"};
    default: return {resultUnknownError, "unknow error"};
  }
}

// One data phase: the bulk object, and the socket whose every step must succeed.
class DataPhase {
 public:
  DataPhase(LocalSocketClient& client, const zv::os::SharedMemory& bulk) : client_(client), bulk_(bulk) {}

  // Puts a block into the bulk object from its start; false when the object cannot hold it. The
  // write goes through the descriptor: the renderer may have shrunk the object under any view.
  bool block(std::span<const uint8_t> bytes) { return bulk_.writeAt(0, bytes); }
  bool sendInt(int32_t value) {
    client_.sendInt(value);
    return client_.isOpen();
  }
  bool sendString(std::u16string_view text) {
    client_.sendString(text);
    return client_.isOpen();
  }
  bool send(const BufferSink& message) {
    client_.sendBytes(message.bytes().data(), message.bytes().size());
    return client_.isOpen();
  }
  bool acknowledged(LocalSocketClient::Acknowledge how = LocalSocketClient::Acknowledge::Delayed) {
    int32_t ack = 0;
    return client_.receiveInt(ack, how);
  }
  // The acknowledgements that end the phase. No send of ours follows them to carry TCP's ACK, so
  // it goes at once (which also sends one still owed for the reply before): a renderer with
  // Nagle's delay on would otherwise hold its last acknowledgement back for our delayed ACK.
  bool lastAcknowledged() { return acknowledged(LocalSocketClient::Acknowledge::AtOnce); }
  // A block in the bulk object, its count over TCP, then the renderer's acknowledgement.
  bool acknowledgedBlock(int32_t count, std::span<const uint8_t> bytes) {
    return block(bytes) && sendInt(count) && acknowledged();
  }
  // The same for a mesh's first block, whose count follows the mesh's name: the block goes into
  // the object first, so that the name and the count leave in one send and the renderer, which
  // reads the object only once the count is there, wakes up once for both.
  bool acknowledgedBlock(std::u16string_view name, int32_t count, std::span<const uint8_t> bytes) {
    BufferSink message;
    writeWideString(message, name);
    writeInt32(message, count);
    return block(bytes) && send(message) && acknowledged();
  }

 private:
  LocalSocketClient& client_;
  const zv::os::SharedMemory& bulk_;
};

// A block of records, assembled in memory so that it goes into the object in one checked write.
template <typename Write>
BufferSink records(Write&& write) {
  BufferSink sink;
  write(sink);
  return sink;
}

// An array's elements go into the object straight from the mesh, without a copy.
template <typename T>
std::span<const uint8_t> bytesOf(const std::vector<T>& values) {
  return {reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(T)};
}

template <typename T>
bool sendArray(DataPhase& phase, const std::vector<T>& values) {
  return phase.acknowledgedBlock(checkedCount(values.size()), bytesOf(values));
}

bool sendMesh(DataPhase& phase, const Mesh& mesh) {
  return phase.acknowledgedBlock(mesh.name, checkedCount(mesh.positions.size()), bytesOf(mesh.positions)) &&
         sendArray(phase, mesh.normals) && sendArray(phase, mesh.uvs) && phase.sendInt(0) && phase.acknowledged() &&
         sendArray(phase, mesh.indices);
}

// The texts of one data phase, each built once: they size the bulk mapping and are then sent.
struct PhaseTexts {
  std::vector<MaterialText> materials;
  std::u16string instancePaths;
};

bool runPhase(DataPhase& phase, const ZvSync& engine, const PhaseTexts& texts, bool withPaths) {
  const SceneBundle& bundle = engine.bundle();
  if (!phase.sendInt(bundle.formatVersion) ||
      !phase.sendString(writeSceneHeader(engine, bundle.instancedTriangleCount())) ||
      !phase.acknowledgedBlock(checkedCount(texts.materials.size()),
                               records([&](ByteSink& sink) { writeMaterialRecords(sink, texts.materials); }).bytes()) ||
      !phase.acknowledgedBlock(checkedCount(bundle.instances.size()),
                               records([&](ByteSink& sink) { writeInstanceRecords(sink, bundle); }).bytes())) {
    return false;
  }
  const auto used = bundle.usedMeshes();
  if (!phase.sendInt(checkedCount(used.size()))) return false;
  for (const auto& mesh : used) {
    if (!sendMesh(phase, *mesh)) return false;
  }
  if (!withPaths) return phase.lastAcknowledged();
  return phase.block(records([&](ByteSink& sink) { writeWideString(sink, texts.instancePaths); }).bytes()) &&
         phase.sendInt(1) && phase.lastAcknowledged() && phase.lastAcknowledged();
}

// The phase from its texts to its last acknowledgement. The bulk object lives as long as the
// phase, whichever way it ends.
bool sendPhase(LocalSocketClient& client, const ZvSync& engine, bool withPaths) {
  const PhaseTexts texts{materialTexts(engine.bundle()), instancePathsJson(engine.bundle())};
  const auto bulk = zv::os::SharedMemory::create(toUtf8(bulkMappingName),
                                                 bulkMappingSize(engine.bundle(), texts.materials, texts.instancePaths));
  if (!bulk) {
    spdlog::info("bulk mapping cannot be created");
    return false;
  }
  DataPhase phase(client, *bulk);
  return runPhase(phase, engine, texts, withPaths);
}

}  // namespace

int32_t handshake(ZvSync& engine, int32_t command) {
  auto& client = LocalSocketClient::instance();
  if (!client.connect(rendererLink().port)) {
    spdlog::info("unknow error");
    return resultUnknownError;
  }
  client.sendInt(command);
  client.sendString(engine.syncName());
  int32_t status = 0;
  const bool answered = client.isOpen() && client.receiveInt(status);
  const HandshakeOutcome outcome = outcomeOf(answered ? std::optional(status) : std::nullopt);
  spdlog::info(outcome.logText);
  if (outcome.result == resultSuccess) engine.connected = true;
  else client.close();
  return outcome.result;
}

size_t bulkMappingSize(const SceneBundle& bundle, const std::vector<MaterialText>& materials,
                       std::u16string_view instancePaths) {
  size_t materialBytes = 0;
  for (const auto& material : materials) materialBytes += 8 + wideSize(material.name) + wideSize(material.xml);
  size_t instances = 0;
  for (const auto& instance : bundle.instances) {
    instances += 72 + wideSize(instance->mesh->name) + wideSize(instance->material->name());
  }
  size_t largestArray = 0;
  for (const auto& [name, mesh] : bundle.meshes) {
    largestArray = std::max({largestArray, mesh->positions.size() * 4, mesh->normals.size() * 4, mesh->uvs.size() * 4,
                             mesh->indices.size() * 4, mesh->extraBytes.size()});
  }
  const size_t paths = 4 + wideSize(instancePaths);
  return std::max({materialBytes, instances, largestArray, paths});
}

bool RawChannelSender::sendData(const ZvSync& engine, bool withPaths) {
  auto& client = LocalSocketClient::instance();
  bool sent = false;
  try {
    sent = sendPhase(client, engine, withPaths);
  } catch (...) {
    // An array too large for the stream's counts, memory running out, a material that throws:
    // the host must not see it; it is a failed phase like any other.
  }
  if (!sent) {
    spdlog::info("sync data phase failed");
    client.close();
  }
  return sent;
}

}  // namespace Zv
