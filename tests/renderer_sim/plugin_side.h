// The plug-in's side of the raw channel, reduced to what the tests need: a TCP client that sends
// hand-built bytes and reads the stand-in's replies, and peeks into the renderer's mappings.
// Every wait is bounded, so a stand-in that misbehaves fails the test instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "os/shared_memory.h"
#include "wire_bytes.h"

namespace zv::test {

inline constexpr const char* statusMapping = "E35404FC215ED0F65A4EC1CCBB898CC8";
inline constexpr const char* portMapping = "BD7A725E37C60EEFD473703CF7EC26DD";
inline constexpr const char* bulkMapping = "84FB12B2EBCB82AB1DEDE669D1309DB6";

// Polls `condition` every few milliseconds; false when it is still not met after 20 seconds.
inline bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The int16 at `offset` of the mapping `name`; empty when the mapping does not exist.
inline std::optional<int16_t> mappingWord(const char* name, size_t offset) {
  const auto mapping = os::SharedMemory::open(name, offset + 2);
  if (!mapping) return std::nullopt;
  int16_t value;
  std::memcpy(&value, mapping->data() + offset, 2);
  return value;
}

inline std::optional<int16_t> rendererStatus() { return mappingWord(statusMapping, 0); }
inline std::optional<int16_t> cancelFlag() { return mappingWord(statusMapping, 2); }
inline std::optional<uint16_t> publishedPort() {
  const auto word = mappingWord(portMapping, 0);
  return word ? std::optional<uint16_t>(static_cast<uint16_t>(*word)) : std::nullopt;
}

// Copies `bytes` to the start of the bulk mapping, as the plug-in does before each count.
inline void putInBulk(os::SharedMemory& bulk, const WireBytes& bytes) {
  ASSERT_LE(bytes.size(), bulk.size());
  if (bytes.size() > 0) std::memcpy(bulk.data(), bytes.data().data(), bytes.size());
}

class PluginClient {
 public:
  explicit PluginClient(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval timeout{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot connect to the stand-in");
  }
  ~PluginClient() { close(); }
  PluginClient(const PluginClient&) = delete;
  PluginClient& operator=(const PluginClient&) = delete;

  // False when the stand-in has closed the connection.
  bool send(const WireBytes& bytes) {
    return ::send(fd_, bytes.data().data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // The next 4 bytes as an int32; empty when the connection ends (or stays silent 20 s) first.
  std::optional<int32_t> receiveInt32() {
    int32_t value;
    return receiveExactly(&value, 4) ? std::optional<int32_t>(value) : std::nullopt;
  }
  // Everything until the stand-in closes the connection.
  std::vector<uint8_t> receiveUntilEnd() {
    std::vector<uint8_t> bytes;
    uint8_t buffer[256];
    for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
  }
  // Says "nothing more from me" while still reading.
  void finishSending() { ::shutdown(fd_, SHUT_WR); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  bool receiveExactly(void* buffer, size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::recv(fd_, bytes + done, size - done, 0);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  int fd_;
};

// Sends one whole message on a connection of its own and closes it, as the plug-in does for
// the attach message and the notifications.
inline void sendAlone(uint16_t port, const WireBytes& message) {
  PluginClient client(port);
  client.send(message);
}

}  // namespace zv::test
