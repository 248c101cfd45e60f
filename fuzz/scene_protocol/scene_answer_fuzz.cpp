// Fuzz target for what the scene client reads from the renderer's scene server: the reply to the
// version check (status, the server_session_id header, the version body) and to a query (status
// and the response message), and the status of a posted message.
//
// Input: one selector byte, then the server's whole reply (status line, header, body). The
// selector (mod 3) picks the exchange: version check, query, or a posted fence. A server on
// 127.0.0.1 sends the reply to the client's one connection, ends its sending side and reads what
// the client sent until the client closes. Nothing may escape the client, and its results must
// agree with its error text: a failure leaves one, a success none.
#include "loopback_listener.h"
#include "scene/message.h"
#include "transport/client.h"
#include "transport/server_settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace {

using Listener = zv::fuzz::LoopbackListener;

const Listener& listener() {
  static const Listener instance;
  return instance;
}

// Serves one connection: the reply at once, then reads to the client's close.
void serveOne(std::string_view reply) {
  pollfd waiting{listener().socket, POLLIN, 0};
  if (::poll(&waiting, 1, 10000) != 1) std::abort();  // the client always connects
  const int connection = ::accept4(listener().socket, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) std::abort();
  for (std::size_t sent = 0; sent < reply.size();) {
    const ssize_t n = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the client closed early
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(connection, SHUT_WR);
  char sink[4096];
  while (::recv(connection, sink, sizeof sink, 0) > 0) {
  }
  ::close(connection);
}

void checkVersion(ms::Client& client) {
  const bool available = client.isServerAvailable(5000);
  if (available != client.errorMessage().empty()) std::abort();
}

void checkQuery(ms::Client& client) {
  ms::QueryMessage query;
  query.type = ms::QueryMessage::kRenderState;
  const auto answer = client.send(query);
  if ((answer == nullptr) == client.errorMessage().empty()) std::abort();
}

void checkPost(ms::Client& client) {
  ms::FenceMessage fence;
  client.sendFence(fence);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
  ms::ServerSettings settings;
  settings.port = listener().port;
  settings.timeoutMs = 5000;
  ms::Client client(settings);

  std::thread server(serveOne, reply);
  switch (data[0] % 3) {
    case 0: checkVersion(client); break;
    case 1: checkQuery(client); break;
    default: checkPost(client); break;
  }
  server.join();
  return 0;
}
