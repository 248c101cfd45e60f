#include "link/local_socket_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "loopback_listener.h"
#include "os/console.h"
#include "link/renderer_link.h"
#include "renderer_mappings_fake.h"
#include "scoped_env.h"
#include "scoped_shm_prefix.h"
#include "engine/wire_encoding.h"

using namespace Zv;
using zv::test::appendInt32;
using zv::test::appendWideString;
using zv::test::LoopbackPort;

namespace {

// The client is process-wide: every test starts and ends with it closed, and with a fresh link.
class LocalSocketClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_.close();
    rendererLink() = RendererLink{};
  }
  void TearDown() override { client_.close(); }

  void sendRawBytes(const zv::test::Socket& peer, std::vector<uint8_t> bytes) {
    ASSERT_EQ(::send(peer.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  LocalSocketClient& client_ = LocalSocketClient::instance();
  zv::test::ScopedShmPrefix prefix_;
  zv::test::RendererMappingsFake renderer_;
  zv::os::ConsoleCapture console_;
  LoopbackPort listener_{true};
};

}  // namespace

TEST_F(LocalSocketClientTest, SendsIntegersAndWideStringsLittleEndian) {
  ASSERT_TRUE(client_.connect(listener_.port()));
  EXPECT_TRUE(client_.isOpen());
  EXPECT_TRUE(client_.connected());
  client_.sendInt(3);
  client_.sendString(u"C:\\scene \u00e9\U0001F600.c4d");
  client_.sendString(u"");  // only its count
  client_.sendInt(-2);
  SocketSink sink;
  writeWideString(sink, u"Ab");
  const uint8_t raw[] = {0xDE, 0xAD};
  client_.sendBytes(raw, sizeof raw);
  EXPECT_TRUE(client_.connected());
  client_.close();
  EXPECT_FALSE(client_.isOpen());
  EXPECT_FALSE(client_.connected());

  std::vector<uint8_t> expected;
  appendInt32(expected, 3);
  appendWideString(expected, u"C:\\scene \u00e9\U0001F600.c4d");  // 16 UTF-16 units, a surrogate pair among them
  appendInt32(expected, 0);
  appendInt32(expected, -2);
  expected.insert(expected.end(), {2, 0, 0, 0, 'A', 0, 'b', 0, 0xDE, 0xAD});
  EXPECT_EQ(listener_.acceptAndReadAll(), expected);
}

TEST_F(LocalSocketClientTest, SendsALargeBlockWhole) {
  ASSERT_TRUE(client_.connect(listener_.port()));
  std::vector<uint8_t> block(8 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  // The peer reads while the client sends: the block is far larger than the socket buffers.
  std::vector<uint8_t> received;
  std::thread reader([&] { received = listener_.acceptAndReadAll(); });
  client_.sendBytes(block.data(), block.size());
  EXPECT_TRUE(client_.connected());
  client_.close();
  reader.join();
  EXPECT_TRUE(received == block);
}

TEST_F(LocalSocketClientTest, AClosedClientSendsNothingAndKeepsItsConnectedFlag) {
  ASSERT_TRUE(client_.connect(listener_.port()));
  client_.sendInt(1);
  client_.close();
  client_.setConnected(true);
  client_.sendInt(2);
  client_.sendString(u"x");
  const uint8_t raw[] = {9};
  client_.sendBytes(raw, sizeof raw);
  EXPECT_TRUE(client_.connected());
  EXPECT_FALSE(client_.isOpen());
  int32_t value = 0;
  EXPECT_FALSE(client_.receiveInt(value));
  EXPECT_EQ(listener_.acceptAndReadAll(), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST_F(LocalSocketClientTest, ARefusedConnectKeepsErrnoAndReadsThePortAgain) {
  renderer_.publishPort(4242);
  const LoopbackPort refusing(false);
  client_.setConnected(true);
  errno = 0;
  EXPECT_FALSE(client_.connect(refusing.port()));
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_FALSE(client_.isOpen());
  EXPECT_FALSE(client_.connected());
  EXPECT_EQ(rendererLink().port, 4242);
}

TEST_F(LocalSocketClientTest, ARefusedConnectWithoutAPortMappingSaysSo) {
  const LoopbackPort refusing(false);
  rendererLink().port = 77;
  EXPECT_FALSE(client_.connect(refusing.port()));
  EXPECT_EQ(rendererLink().port, 77);
  EXPECT_TRUE(console_.contains("Port share mem error!"));
}

TEST_F(LocalSocketClientTest, ConnectingAgainClosesThePreviousConnection) {
  const LoopbackPort second(true);
  ASSERT_TRUE(client_.connect(listener_.port()));
  client_.sendInt(1);
  ASSERT_TRUE(client_.connect(second.port()));
  EXPECT_EQ(listener_.acceptAndReadAll(), (std::vector<uint8_t>{1, 0, 0, 0}));  // ends: it was closed
  client_.sendInt(2);
  client_.close();
  EXPECT_EQ(second.acceptAndReadAll(), (std::vector<uint8_t>{2, 0, 0, 0}));
}

// Without MSG_NOSIGNAL the send into the reset connection would raise SIGPIPE and end this test.
TEST_F(LocalSocketClientTest, APeerThatClosesMakesTheNextSendFailWithoutASignal) {
  renderer_.publishPort(5151);
  ASSERT_TRUE(client_.connect(listener_.port()));
  listener_.accept().reset();
  // The first send after the peer's close may still be accepted by the system; the peer's reset
  // answers it, and a later send fails.
  for (int i = 0; i < 1000 && client_.isOpen(); ++i) {
    client_.sendString(u"still there?");
    if (client_.isOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(client_.isOpen());
  EXPECT_FALSE(client_.connected());
  EXPECT_EQ(rendererLink().port, 5151);  // the failure read the port again
}

TEST_F(LocalSocketClientTest, ReceivesIntegersUntilThePeerCloses) {
  ASSERT_TRUE(client_.connect(listener_.port()));
  {
    zv::test::Socket peer = listener_.accept();
    sendRawBytes(peer, {42, 0, 0});
    sendRawBytes(peer, {0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0});  // an integer split across sends
  }
  int32_t value = 0;
  ASSERT_TRUE(client_.receiveInt(value));
  EXPECT_EQ(value, 42);
  ASSERT_TRUE(client_.receiveInt(value, LocalSocketClient::Acknowledge::AtOnce));  // reads alike
  EXPECT_EQ(value, -1);
  EXPECT_FALSE(client_.receiveInt(value, LocalSocketClient::Acknowledge::AtOnce));  // two bytes, then the close
  EXPECT_FALSE(client_.isOpen());
  EXPECT_FALSE(client_.connected());
}

TEST_F(LocalSocketClientTest, AReceiveThatGetsNoAnswerEndsAtTheAcknowledgementTimeout) {
  zv::test::ScopedEnv timeout("ZV_ACK_TIMEOUT_MS", "200");
  ASSERT_TRUE(client_.connect(listener_.port()));
  const zv::test::Socket peer = listener_.accept();  // stays open and silent
  int32_t value = 0;
  EXPECT_FALSE(client_.receiveInt(value));
  EXPECT_FALSE(client_.isOpen());
  client_.sendInt(1);  // skipped: the client is closed
  EXPECT_FALSE(client_.connected());
}
