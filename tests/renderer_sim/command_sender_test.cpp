// The renderer's UDP commands, received here on a socket of the test.
#include "command_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "scoped_env.h"

namespace {

// A UDP socket on 127.0.0.1 at a port the system picks, standing where the plug-in listens.
class CommandReceiver {
 public:
  // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname then
  // tells which. The socket is bound before a test sends anything, so a datagram that arrives
  // before receive() is called waits in its queue.
  CommandReceiver() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // After 20 seconds recv gives up, so a datagram that never comes fails the test instead of
    // hanging it.
    const timeval timeout{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~CommandReceiver() { ::close(fd_); }

  uint16_t port() const { return port_; }
  // The next datagram; empty on a time-out.
  std::optional<std::string> receive() {
    char buffer[2048];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // Only a negative count is a failure. An empty datagram gives 0 and so an empty string, which
    // differs from no datagram at all.
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
  }

 private:
  int fd_;
  uint16_t port_ = 0;
};

}  // namespace

TEST(CommandSender, SendsTheTextAsOneDatagramExactlyAsGiven) {
  CommandReceiver receiver;
  // The blank and second colon must arrive unescaped, the empty text as a datagram of no bytes,
  // and the 600 bytes in one piece, well within the receiver's 2048.
  const std::vector<std::string> texts = {"StartSync", "OpenScene:/docs/a b:c.c4d", "", std::string(600, 'x')};
  for (const std::string& text : texts) {
    ASSERT_TRUE(zv::sim::sendCommand(text, receiver.port()));
    EXPECT_EQ(receiver.receive(), text);
  }
}

TEST(CommandSender, TakesThePortFromTheEnvironmentWhenItIsOne) {
  // 1 and 65535 are the ends of the accepted range. Anything else gives 12552, even "12a" and "
  // 80", which a lenient parser would read as 12 and 80.
  const std::pair<const char*, uint16_t> cases[] = {
      {"12600", 12600}, {"1", 1}, {"65535", 65535}, {"0", 12552}, {"65536", 12552},
      {"12a", 12552},   {"", 12552}, {"-5", 12552}, {" 80", 12552},
  };
  for (const auto& [value, port] : cases) {
    zv::test::ScopedEnv env("ZV_COMMAND_PORT", value);
    EXPECT_EQ(zv::sim::commandPort(), port) << value;
  }
  // This removes the variable, whereas the "" row above tests one that is set but empty.
  zv::test::ScopedEnv unset("ZV_COMMAND_PORT", std::nullopt);
  EXPECT_EQ(zv::sim::commandPort(), 12552);
}

TEST(CommandCommand, SendsToTheGivenPortOrTheEnvironmentsPort) {
  CommandReceiver receiver;
  const std::string port = std::to_string(receiver.port());
  EXPECT_EQ(zv::test::runChild({ZV_RENDERER_SIM_EXE, "command", "SyncCamera", "--port", port}).exitCode, 0);
  EXPECT_EQ(receiver.receive(), "SyncCamera");

  // Set only now, so the first run had just its option to go by. The child inherits the variable.
  zv::test::ScopedEnv env("ZV_COMMAND_PORT", port);
  EXPECT_EQ(zv::test::runChild({ZV_RENDERER_SIM_EXE, "command", "OpenScene:/a.c4d"}).exitCode, 0);
  EXPECT_EQ(receiver.receive(), "OpenScene:/a.c4d");

  // A bad option is refused even though the environment still holds a usable port.
  EXPECT_EQ(zv::test::runChild({ZV_RENDERER_SIM_EXE, "command", "StopSync", "--port", "http"}).exitCode, 2);
}
