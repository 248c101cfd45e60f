#include "model_sync.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <span>
#include <string>

#include "os/code_page.h"
#include "os/shared_memory.h"
#include "scene_records.h"
#include "wire_reader.h"
#include "util/zv_constants.h"

namespace zv::sim {

namespace {

using nlohmann::json;

// Half an int32: no reply the plug-in could take for one.
constexpr uint8_t halfAnInt32[2] = {0x5A, 0xA5};

// A scripted end of the sync before its data phase is through.
struct ScriptedEnd {
  std::string outcome;
  bool waitForPeerClose;  // keep the connection until the peer closes it, else close at once
};

class ModelSync {
 public:
  ModelSync(Connection& connection, const Behaviour& behaviour, RecordWriter& record, const StopSignal& stop,
            int32_t command)
      : connection_(connection), behaviour_(behaviour), record_(record), stop_(stop), command_(command),
        sync_(record.addSync({{"command", command}, {"syncName", nullptr}, {"answer", nullptr},
                              {"outcome", "handshake"}, {"complete", false}, {"acks", 0}})) {}

  void run();

 private:
  void exchange();
  bool answerHandshake();
  void dataPhase();
  // One block of records (materials or instances): its count from the socket, the records from
  // the bulk mapping into the array `member`, then the ack.
  template <typename Record>
  void readRecordBlock(const char* of, const char* member, Record (*readRecord)(WireReader&));
  void readMeshes();
  void readEnd();
  // The element count of the next block, from the socket.
  int32_t blockCount(const char* of);
  // A reader over the bulk mapping from its start; the mapping is opened at the first call.
  WireReader bulkReader();
  void acknowledge();
  // What the script does once the first block has been read, before its acknowledgement.
  void afterFirstBlock();
  // Empties the bulk object under the plug-in, which still writes the next block into it.
  void shrinkBulk();
  // Saves the record with this outcome and crashes (dieAsScripted).
  [[noreturn]] void die(const char* outcome);
  void fail(const std::string& problem);
  // Waits until the peer closes the connection. Bytes it still sends are dropped, and recorded as
  // an error when `nothingDueAfter` names the point after which nothing more was due.
  void waitForPeerClose(const char* nothingDueAfter);

  Connection& connection_;
  const Behaviour& behaviour_;
  RecordWriter& record_;
  const StopSignal& stop_;
  int32_t command_;
  json& sync_;
  std::optional<os::SharedMemory> bulk_;
};

void ModelSync::run() {
  try {
    exchange();
  } catch (const StopRequested&) {
    sync_["outcome"] = "stopped";
    record_.save();
    throw;
  }
  record_.save();
}

void ModelSync::exchange() {
  try {
    sync_["syncName"] = connection_.readText();
    if (!answerHandshake()) return;
    record_.save();  // a test sees the accepted handshake while the data phase runs
    dataPhase();
  } catch (const StopRequested&) {
    throw;
  } catch (const ScriptedEnd& end) {
    sync_["outcome"] = end.outcome;
    if (end.waitForPeerClose) waitForPeerClose(nullptr);
    connection_.close();
  } catch (const std::exception& error) {
    fail(error.what());
  }
}

void ModelSync::fail(const std::string& problem) {
  sync_["outcome"] = "error";
  sync_["error"] = problem;
  record_.addError("model sync: " + problem);
  connection_.close();  // the plug-in's next receive sees the end instead of waiting
}

void ModelSync::waitForPeerClose(const char* nothingDueAfter) {
  // Whatever the peer does now cannot change the outcome; it is only worth an error line.
  try {
    const size_t extra = connection_.discardUntilEnd();
    if (extra > 0 && nothingDueAfter)
      record_.addError("model sync: " + std::to_string(extra) + " unexpected bytes after " + nothingDueAfter);
  } catch (const ConnectionError& error) {
    record_.addError("model sync: waiting for the peer to close: " + std::string(error.what()));
  }
}

void ModelSync::die(const char* outcome) {
  sync_["outcome"] = outcome;
  record_.save();
  dieAsScripted();
}

bool ModelSync::answerHandshake() {
  const HandshakeAnswer& answer = behaviour_.handshakeAnswer;
  if (behaviour_.dieAt == Step::Handshake) die("died at the handshake");
  if (answer.kind == HandshakeAnswer::Kind::Silent) {
    sync_["answer"] = "silent";
    sync_["outcome"] = "unanswered";
    waitForPeerClose("the unanswered handshake");
    return false;
  }
  if (answer.kind == HandshakeAnswer::Kind::Hangup) {
    sync_["answer"] = "hangup";
    sync_["outcome"] = "hung up";
    connection_.close();
    return false;
  }
  if (answer.kind == HandshakeAnswer::Kind::Garbage) {
    // Half a status, then the end.
    sync_["answer"] = "garbage";
    sync_["outcome"] = "garbage answer";
    connection_.writeBytes(halfAnInt32, sizeof halfAnInt32);
    connection_.close();
    return false;
  }
  sync_["answer"] = answer.status;
  connection_.writeInt32(answer.status);
  if (answer.status == 0) return true;
  sync_["outcome"] = "refused";
  waitForPeerClose("the refused handshake");
  return false;
}

void ModelSync::dataPhase() {
  sync_["outcome"] = "data phase";
  // A bundle without instances has no data phase: the plug-in disconnects after the handshake.
  const auto formatVersion = connection_.tryReadInt32();
  if (!formatVersion) {
    sync_["outcome"] = "no data";
    return;
  }
  sync_["formatVersion"] = *formatVersion;
  const std::string header = connection_.readText();
  if (auto parsed = parseJsonText(header)) {
    sync_["header"] = std::move(*parsed);
  } else {
    sync_["headerText"] = header;
    record_.addError("model sync: the header is not JSON");
  }
  readRecordBlock("material", "materials", readMaterialRecord);
  readRecordBlock("instance", "instances", readInstanceRecord);
  readMeshes();
  readEnd();
  sync_["outcome"] = "complete";
  sync_["complete"] = true;
  record_.save();
  waitForPeerClose("the data phase");
}

int32_t ModelSync::blockCount(const char* of) {
  const int32_t count = connection_.readInt32();
  if (count < 0) throw WireError(std::string("negative ") + of + " count " + std::to_string(count));
  return count;
}

WireReader ModelSync::bulkReader() {
  if (!bulk_) {
    bulk_ = os::SharedMemory::open(os::wideToMultiByte(Zv::bulkMappingName), 1);
    if (!bulk_) throw WireError("the bulk mapping cannot be opened");
    sync_["bulkSize"] = bulk_->size();
  }
  return WireReader(std::span<const uint8_t>(bulk_->data(), bulk_->size()), "bulk mapping");
}

template <typename Record>
void ModelSync::readRecordBlock(const char* of, const char* member, Record (*readRecord)(WireReader&)) {
  const int32_t count = blockCount(of);
  WireReader reader = bulkReader();
  json& records = sync_[member] = json::array();
  for (int32_t i = 0; i < count; ++i) records.push_back(toJson(readRecord(reader)));
  acknowledge();
}

void ModelSync::readMeshes() {
  const int32_t used = blockCount("used mesh");
  sync_["usedMeshCount"] = used;
  json& meshes = sync_["meshes"] = json::array();
  // Every mesh of every sync on this thread is read into the same arrays: a large mesh then costs
  // copies out of the mapping, not fresh zero-filled memory for each block.
  thread_local MeshRecord mesh;
  for (int32_t i = 0; i < used; ++i) {
    mesh.name = connection_.readText();
    bulkReader().readFloats(blockCount("position"), mesh.positions);
    acknowledge();
    bulkReader().readFloats(blockCount("normal"), mesh.normals);
    acknowledge();
    bulkReader().readFloats(blockCount("uv"), mesh.uvs);
    acknowledge();
    bulkReader().readBytes(blockCount("extra byte"), mesh.extra);
    acknowledge();
    bulkReader().readInt32s(blockCount("index"), mesh.indices);
    acknowledge();
    meshes.push_back(toJson(mesh, behaviour_.brief ? ArrayDetail::Counts : ArrayDetail::Full));
  }
}

void ModelSync::readEnd() {
  if (command_ != 11) {
    acknowledge();
    return;
  }
  const int32_t marker = connection_.readInt32();
  if (marker != 1) throw WireError("expected int32 1 after the instance paths, got " + std::to_string(marker));
  WireReader reader = bulkReader();
  const std::string paths = reader.readText();
  if (auto parsed = parseJsonText(paths)) {
    sync_["instancePaths"] = std::move(*parsed);
  } else {
    sync_["instancePathsText"] = paths;
    record_.addError("model sync: the instance paths are not JSON");
  }
  acknowledge();
  acknowledge();
}

void ModelSync::afterFirstBlock() {
  if (behaviour_.dieAt == Step::DataPhase) die("died in the data phase");
  if (behaviour_.shrinkBulk) shrinkBulk();
}

void ModelSync::shrinkBulk() {
  // The stand-in's own view would fault past the new end too: it goes first. A later block then
  // finds no mapping to read from.
  bulk_.reset();
  const std::string name = os::sharedMemoryObjectName(os::wideToMultiByte(Zv::bulkMappingName));
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
  const bool shrunk = fd >= 0 && ::ftruncate(fd, 0) == 0;
  if (fd >= 0) ::close(fd);
  if (shrunk) sync_["bulkShrunk"] = true;
  else record_.addError("model sync: the bulk mapping cannot be shrunk");
}

void ModelSync::acknowledge() {
  const int acks = sync_["acks"].get<int>();
  if (acks == 0) afterFirstBlock();
  switch (behaviour_.ackMode) {
    case AckMode::Missing:
      throw ScriptedEnd{"acks withheld", true};
    case AckMode::Partial:
      if (acks >= behaviour_.ackLimit) throw ScriptedEnd{"closed after " + std::to_string(acks) + " acks", false};
      break;
    case AckMode::Late:
      stop_.sleepFor(behaviour_.ackDelay);
      break;
    case AckMode::Garbage:
      connection_.writeBytes(halfAnInt32, sizeof halfAnInt32);
      throw ScriptedEnd{"garbage ack", false};
    case AckMode::Normal:
      break;
  }
  connection_.writeInt32(0);
  sync_["acks"] = acks + 1;
}

}  // namespace

void runModelSync(Connection& connection, int32_t command, const Behaviour& behaviour, RecordWriter& record,
                  const StopSignal& stop) {
  ModelSync(connection, behaviour, record, stop, command).run();
}

}  // namespace zv::sim
