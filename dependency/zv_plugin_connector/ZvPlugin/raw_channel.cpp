/*
 * Sends one sync to the renderer over two paths: small values and strings go through a shared TCP
 * socket, bulk blocks through a shared memory view. handshake connects the socket and, on success,
 * leaves it open; sendData reuses that connection, so it must follow a successful handshake. The
 * texts are built first and help size the view, which holds one block at a time: each block waits
 * for the renderer's acknowledgement before the next overwrites it. A failed step ends the phase
 * and closes the socket.
 */
#include "raw_channel.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "local_socket_client.h"
#include "os/shared_memory.h"
#include "renderer_link.h"
#include "result_codes.h"
#include "string_utils.h"
#include "sync_stream.h"
#include "wire_encoding.h"
#include "zv_constants.h"
#include "zv_sync.h"

namespace Zv {
namespace {

size_t wideSize(std::u16string_view text) { return 2 * text.size(); }

// The renderer's answer to the handshake, as a result code and the log line that goes with it.
struct HandshakeOutcome {
  int32_t result;
  const char* logText;
};

// A missing status becomes -1 and so falls to the default, the same outcome as a number the
// renderer sends that is not listed here.
HandshakeOutcome outcomeOf(std::optional<int32_t> status) {
  switch (status.value_or(-1)) {
    case 0: return {resultSuccess, "sync success"};
    case 1: return {resultUserCancel, "user cancel"};
    case 2: return {resultBusyRendering, "render busy rendering"};
    case 3: return {resultNotOpen, "zv not open"};
    default: return {resultUnknownError, "unknow error"};
  }
}

// One data phase: the bulk view, and the socket whose every step must succeed.
class DataPhase {
 public:
  DataPhase(LocalSocketClient& client, zv::os::SharedMemory& bulk) : client_(client), bulk_(bulk) {}

  // Writes a block into the view from its start; false when it does not fit.
  template <typename Write>
  bool block(Write&& write) {
    MappingSink sink(bulk_.data(), bulk_.size());
    write(sink);
    return !sink.overflowed();
  }
  // The client's send returns nothing that is checked here; a failure is seen by the socket no
  // longer being open afterwards.
  bool sendInt(int32_t value) {
    client_.sendInt(value);
    return client_.isOpen();
  }
  bool sendString(std::u16string_view text) {
    client_.sendString(text);
    return client_.isOpen();
  }
  // Only the arrival of an integer counts; its value is not looked at.
  bool acknowledged() {
    int32_t ack = 0;
    return client_.receiveInt(ack);
  }
  // A block in the view, its count over TCP, then the renderer's acknowledgement.
  template <typename Write>
  bool acknowledgedBlock(int32_t count, Write&& write) {
    return block(write) && sendInt(count) && acknowledged();
  }

 private:
  LocalSocketClient& client_;
  zv::os::SharedMemory& bulk_;
};

// The count sent is in elements, not bytes: 9 floats go out as count 9 with 36 bytes in the view.
// bulkMappingSize reckons 4 bytes per element, so a wider element type needs a change there too.
template <typename T>
bool sendArray(DataPhase& phase, const std::vector<T>& values) {
  return phase.acknowledgedBlock(checkedCount(values.size()),
                                 [&](ByteSink& sink) { sink.write(values.data(), values.size() * sizeof(T)); });
}

// The order is part of the protocol. The zero between uvs and indices is a count with no block
// behind it, yet it has its own acknowledgement to wait for.
bool sendMesh(DataPhase& phase, const Mesh& mesh) {
  return phase.sendString(mesh.name) && sendArray(phase, mesh.positions) && sendArray(phase, mesh.normals) &&
         sendArray(phase, mesh.uvs) && phase.sendInt(0) && phase.acknowledged() && sendArray(phase, mesh.indices);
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
                               [&](ByteSink& sink) { writeMaterialRecords(sink, texts.materials); }) ||
      !phase.acknowledgedBlock(checkedCount(bundle.instances.size()),
                               [&](ByteSink& sink) { writeInstanceRecords(sink, bundle); })) {
    return false;
  }
  const auto used = bundle.usedMeshes();
  if (!phase.sendInt(checkedCount(used.size()))) return false;
  for (const auto& mesh : used) {
    if (!sendMesh(phase, *mesh)) return false;
  }
  // The ending differs by mode: without paths one closing acknowledgement is read, with paths one
  // for the block and one more to close. Reading too few would leave an integer in the socket for
  // the next exchange.
  if (!withPaths) return phase.acknowledged();
  return phase.block([&](ByteSink& sink) { writeWideString(sink, texts.instancePaths); }) && phase.sendInt(1) &&
         phase.acknowledged() && phase.acknowledged();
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
  // Success keeps the socket open for the data phase; every other answer closes it.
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
  // The maximum is enough, not the sum, because each block is written from the start of the view.
  // Blocks of 500, 900, 120000 and 300 bytes need a view of 120000.
  return std::max({materialBytes, instances, largestArray, paths});
}

bool RawChannelSender::sendData(const ZvSync& engine, bool withPaths) {
  auto& client = LocalSocketClient::instance();
  // Built before the mapping because their lengths decide its size; runPhase sends these same
  // texts, so size and content cannot drift apart.
  const PhaseTexts texts{materialTexts(engine.bundle()), instancePathsJson(engine.bundle())};
  auto bulk = zv::os::SharedMemory::create(toUtf8(bulkMappingName),
                                           bulkMappingSize(engine.bundle(), texts.materials, texts.instancePaths));
  if (!bulk) {
    spdlog::info("bulk mapping cannot be created");
    client.close();
    return false;
  }
  DataPhase phase(client, *bulk);
  bool sent = false;
  try {
    sent = runPhase(phase, engine, texts, withPaths);
  } catch (const std::length_error&) {
    sent = false;  // an array too large for the stream's counts
  }
  if (!sent) {
    spdlog::info("sync data phase failed");
    client.close();
  }
  return sent;
}

}  // namespace Zv
