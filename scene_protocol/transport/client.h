// `ms::Client`: one short conversation with the renderer's scene server over HTTP/1.0, each
// exchange on a connection of its own that ends with it.
//
//   GET  /protocol_version   the version check: status 200 and a body starting with "126"; the
//                            response header "server_session_id" carries the server's session
//   POST set | delete | fence | query   (targets without a leading slash, as the server expects)
//        Content-Type: application/octet-stream, Expect: 100-continue (the body follows the
//        headers at once, without waiting for "100 Continue"), Content-Length: the body's size;
//        the body is one scene message (scene/message.h). A "query" is answered by a response
//        message in the body of a 200 reply.
//
// The body is serialised twice, once into a counter for its Content-Length and once onto the
// connection, so no body is held in memory. Connect, send and each read wait at most the
// exchange's time-out, and the whole reply, head and body, must arrive within that time-out of the
// end of the request (a large upload is not cut short; a server that trickles its reply is): each
// read of the reply waits only the time left (`readTimeoutFor`).
//
// Nothing the server sends makes a client throw: every failure is a false or empty result, and
// the version check and the query leave a text in `errorMessage`. A client is used by one thread.
#pragma once

#include "scene/message.h"
#include "transport/server_settings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ms {

// The receive time-out of one read of a reply with `left` (more than 0) of its time-out still to
// go: `left` rounded up to whole milliseconds, so never 0. On Windows the network library keeps
// this option in whole milliseconds and takes 0 for "no limit", so a time-out of a fraction of a
// millisecond would let a stalled server hold the exchange for ever; here it is rounded up on
// every platform, so that what is tested is what ships.
std::chrono::milliseconds readTimeoutFor(std::chrono::nanoseconds left);

class Client {
 public:
  explicit Client(const ServerSettings& settings);

  // The version check, with its own time-out. On failure `errorMessage` holds one of
  // "Version doesn't match server." (200, another version), "Server is not working." (another
  // status), "Could not reach server (timeout)." (also a reply not whole in time), "Invalid
  // server session id." (a server_session_id that is not a decimal int32) or the network
  // library's description, followed by " [host:port]".
  bool isServerAvailable(std::int32_t timeoutMs);

  // Posts the message; true when the server answered 200 and its reply arrived in time (the body
  // is read up to kMaxPostReplyBytes and discarded). `errorMessage` is left as it was.
  bool sendSet(const SetMessage& message);
  bool sendDelete(const DeleteMessage& message);
  bool sendFence(const FenceMessage& message);

  // The query with the settings' time-out.
  std::shared_ptr<ResponseMessage> send(const QueryMessage& message);
  // The server's response, or empty with `errorMessage` set: "Server is stopped." (a status other
  // than 200), "Could not reach server (timeout)." (also a reply not whole in time), "Invalid
  // response: <why>" (a body that does not read as a response message, or one above
  // kMaxResponseBytes), or the network library's description.
  std::shared_ptr<ResponseMessage> sendQuery(const QueryMessage& message, std::int32_t timeoutMs);

  const std::string& errorMessage() const { return errorMessage_; }
  // The server's session from the last version check; -1 without the header.
  std::int32_t serverSessionId() const { return serverSessionId_; }

  // A version body is read up to this many bytes (the number is at its start), a post's reply
  // body up to kMaxPostReplyBytes; a response body larger than kMaxResponseBytes is refused.
  static constexpr std::size_t kMaxVersionBytes = 8192;
  static constexpr std::size_t kMaxPostReplyBytes = 64 * 1024;
  static constexpr std::size_t kMaxResponseBytes = 16u << 20;

 private:
  bool post(const char* target, const Message& message);

  std::string host_;
  std::uint16_t port_;
  std::int32_t timeoutMs_;
  std::int32_t serverSessionId_ = -1;
  std::string errorMessage_;
};

}  // namespace ms
