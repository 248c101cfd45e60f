// Fuzz target for what the connector reads from the renderer: its answer to the sync handshake
// and the acknowledgements of the data phase on the raw channel, and the status (with the cancel
// flag) it publishes while a document is attached or a notification is sent.
//
// Input: one selector byte, then the renderer's side. The selector (mod 3) picks the exchange:
//   0  a model sync (beginSync, sendScene, disconnect) of a small scene, its data phase with
//      instance paths when the selector divided by 3 is odd. The bytes are what the renderer sends
//      on the connection.
//   1  an attach (openRenderer). The bytes are the status mapping's successive contents, 4 at a
//      time (int16 status, int16 cancel flag): the first when the attach starts, the next at each
//      pause of its polling (the clock is a manual one, so no real time passes).
//   2  notifications (cameras, scene items, lights): the first 4 bytes are the status mapping.
// The renderer is a listener on 127.0.0.1 that sends its bytes on the first connection, on every
// connection ends its sending side and reads until the connector closes. Its mappings live under
// a shared-memory prefix of this process. Checked: the handshake succeeds exactly when the answer
// starts with int32 0, a data phase that fails closes the connection, an attach ends with one of
// its result codes.
#include "engine/scene_bundle.h"
#include "engine/zv_sync.h"
#include "link/local_socket_client.h"
#include "link/renderer_link.h"
#include "loopback_listener.h"
#include "os/clock.h"
#include "os/console.h"
#include "os/registry.h"
#include "os/shared_memory.h"
#include "sync_connector.h"
#include "util/result_codes.h"
#include "util/zv_constants.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

using Listener = zv::fuzz::LoopbackListener;

// The renderer's side of one exchange: serves the connections in the order they come until
// `finish`, which also serves those still waiting in the backlog.
class Renderer {
 public:
  Renderer(const Listener& listener, std::string_view answer) : listener_(listener), answer_(answer) {
    if (::pipe2(stop_, O_CLOEXEC) != 0) std::abort();
    thread_ = std::thread([this] { run(); });
  }
  ~Renderer() {
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  // Precondition: the connector has closed every connection it opened.
  void finish() {
    if (::write(stop_[1], "x", 1) != 1) std::abort();
    thread_.join();
  }

 private:
  void run() {
    for (;;) {
      pollfd waiting[] = {{listener_.socket, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(waiting, 2, -1) < 0) std::abort();
      if (waiting[0].revents & POLLIN) {
        serve(::accept4(listener_.socket, nullptr, nullptr, SOCK_CLOEXEC));
      } else if (waiting[1].revents & POLLIN) {
        pollfd backlog{listener_.socket, POLLIN, 0};
        while (::poll(&backlog, 1, 0) == 1) serve(::accept4(listener_.socket, nullptr, nullptr, SOCK_CLOEXEC));
        return;
      }
    }
  }
  void serve(int connection) {
    if (connection < 0) std::abort();
    const std::string_view bytes = served_++ == 0 ? answer_ : std::string_view();
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(connection, SHUT_WR);
    char sink[4096];
    while (::recv(connection, sink, sizeof sink, 0) > 0) {
    }
    ::close(connection);
  }

  const Listener& listener_;
  const std::string_view answer_;
  int stop_[2] = {-1, -1};
  int served_ = 0;
  std::thread thread_;
};

// The renderer's mappings, under this process's own prefix.
struct Mappings {
  zv::os::SharedMemory status;
  zv::os::SharedMemory port;

  void publishStatus(const std::uint8_t bytes[4]) const { std::memcpy(status.data(), bytes, 4); }
};

// Everything the exchanges share, set up on the first input.
struct World {
  Listener listener;
  zv::os::MemoryRegistry registry;  // nothing installed; the user's registry is never read
  std::optional<Mappings> mappings;

  World() {
    // Named after the listener's port, which no other process holds, rather than the process id,
    // which is 1 in a PID namespace of its own.
    ::setenv("ZV_SHM_PREFIX", ("zvfuzz-" + std::to_string(listener.port) + "-").c_str(), 1);
    // Three polls at most per wait: each poll that finds the renderer not ready looks through
    // every process for its updater, which takes a good part of a second under the sanitizers.
    ::setenv("ZV_RENDERER_READY_TIMEOUT_MS", "900", 1);
    ::setenv("ZV_RENDERER_ATTACH_TIMEOUT_MS", "900", 1);
    ::setenv("ZV_ACK_TIMEOUT_MS", "10000", 1);
    spdlog::set_level(spdlog::level::off);
    zv::os::setRegistry(&registry);
    auto status = zv::os::SharedMemory::create(Zv::statusMappingName, 4);
    auto port = zv::os::SharedMemory::create(Zv::portMappingName, 2);
    if (!status || !port) std::abort();
    std::memcpy(port->data(), &listener.port, 2);
    mappings.emplace(Mappings{std::move(*status), std::move(*port)});
  }
};

World& world() {
  static World instance;
  return instance;
}

// A clock whose every pause shows the connector the renderer's next status.
class StatusScript final : public zv::os::ManualClock {
 public:
  StatusScript(const Mappings& mappings, std::string_view statuses) : mappings_(mappings), statuses_(statuses) {
    next();
  }
  void sleepFor(std::chrono::milliseconds duration) override {
    ManualClock::sleepFor(duration);
    next();
  }

 private:
  void next() {
    if (statuses_.size() < 4) return;  // the renderer keeps its last status
    mappings_.publishStatus(reinterpret_cast<const std::uint8_t*>(statuses_.data()));
    statuses_.remove_prefix(4);
  }
  const Mappings& mappings_;
  std::string_view statuses_;
};

void fillScene(Zv::ZvSync& engine) {
  const Zv::Mesh mesh{u"Tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {}, {0, 1, 2}};
  engine.addMaterial(u"Red", u"<M/>");
  engine.storeMesh(Zv::Mesh(mesh));
  engine.placeInstance(mesh, u"Red", Zv::identityMatrix, u"Tri");
}

void modelSync(bool withPaths, std::string_view answer) {
  Zv::SyncConnector connector(Zv::rawSyncMode);
  Zv::setSceneName(&connector, u"scene.c4d");
  fillScene(connector.engine);
  const std::int32_t began = Zv::beginSync(&connector);
  std::int32_t first = -1;
  if (answer.size() >= 4) std::memcpy(&first, answer.data(), 4);
  if ((began == Zv::resultSuccess) != (first == 0) || Zv::isConnected(&connector) != (began == Zv::resultSuccess)) {
    std::abort();
  }
  if (began == Zv::resultSuccess) {
    connector.sendWithPaths = withPaths;
    const bool sent = Zv::sendScene(&connector);
    if (sent != Zv::LocalSocketClient::instance().isOpen()) std::abort();  // a failed phase closes
  }
  Zv::disconnect(&connector);
}

void attach(std::string_view statuses) {
  StatusScript clock(*world().mappings, statuses);
  zv::os::ScopedClock installed(clock);
  Zv::rendererLink() = Zv::RendererLink{};
  const std::int32_t result = Zv::openRenderer(u"/scenes/scene.c4d");
  switch (result) {
    case Zv::resultSuccess: case Zv::resultNotInstalled: case Zv::resultUnsupportedVersion:
    case Zv::resultBusyRendering: case Zv::resultBusyUpdating: case Zv::resultUserCancel:
    case Zv::resultUnknownError: case Zv::resultNetworkError:
      return;
    default:
      std::abort();
  }
}

void notify(std::string_view status) {
  if (status.size() >= 4) world().mappings->publishStatus(reinterpret_cast<const std::uint8_t*>(status.data()));
  Zv::SyncConnector connector(Zv::rawSyncMode);
  const float values[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Zv::addSceneItem(&connector, u"cam", u"Camera", values, 45.0f);
  Zv::sendSceneItems(&connector, u"scene.c4d");
  Zv::sendCamera(&connector, values, 45.0f);
  Zv::addLightEntity(&connector, u"Sun");
  Zv::sendLightsJson(&connector);
  Zv::sendLightsXml(&connector, u"/scenes/scene.c4d", u"<Lights/>");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  World& shared = world();
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::uint8_t ready[4] = {1, 0, 0, 0};
  shared.mappings->publishStatus(ready);
  Zv::rendererLink().port = shared.listener.port;

  zv::os::ConsoleCapture console;  // the connector's console lines stay out of the fuzzer's output
  Renderer renderer(shared.listener, data[0] % 3 == 0 ? rest : std::string_view());
  switch (data[0] % 3) {
    case 0: modelSync((data[0] / 3) % 2 == 1, rest); break;
    case 1: attach(rest); break;
    default: notify(rest); break;
  }
  Zv::LocalSocketClient::instance().close();
  renderer.finish();
  return 0;
}
