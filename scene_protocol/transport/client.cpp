#include "transport/client.h"

#include "transport/session_header.h"
#include "wire/counter_stream.h"
#include "wire/memory_stream.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/Timespan.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstring>
#include <istream>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <vector>

namespace ms {
namespace {

using Poco::Net::HTTPRequest;
using Poco::Net::HTTPResponse;

constexpr const char* kTimeoutText = "Could not reach server (timeout).";

// Thrown inside an exchange for what the server sent that cannot be taken; caught by the caller.
class BadAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Clock = std::chrono::steady_clock;

// A connection whose reads, once `startReply` has armed it, share one deadline: the socket's own
// receive time-out bounds each read alone, so a server that trickles its reply, or streams without
// end, would otherwise hold the exchange for as long as it likes.
class DeadlineSocketImpl final : public Poco::Net::StreamSocketImpl {
 public:
  void startReply(Clock::duration timeout) { deadline_ = Clock::now() + timeout; }

  // Throws Poco::TimeoutException once the deadline has passed, as a read that waited too long does.
  int receiveBytes(void* buffer, int length, int flags) override {
    if (deadline_) {
      const Clock::duration left = *deadline_ - Clock::now();
      if (left <= Clock::duration::zero()) throw Poco::TimeoutException();
      setReceiveTimeout(Poco::Timespan(std::chrono::microseconds(readTimeoutFor(left)).count()));
    }
    return StreamSocketImpl::receiveBytes(buffer, length, flags);
  }
  using StreamSocketImpl::receiveBytes;

 private:
  std::optional<Clock::time_point> deadline_;
};

// One exchange: a session of its own for `host` and `port` whose connect, send and each receive
// wait at most `timeoutMs`, and whose whole reply (head and body) must arrive within `timeoutMs`
// of the end of the request, however large the request was.
class Exchange {
 public:
  Exchange(const std::string& host, std::uint16_t port, std::int32_t timeoutMs)
      : socketImpl_(new DeadlineSocketImpl),  // owned by the socket below
        session_(Poco::Net::StreamSocket(socketImpl_)),
        timeout_(std::chrono::milliseconds(timeoutMs)) {
    session_.setHost(host);
    session_.setPort(port);
    const Poco::Timespan timeout(std::chrono::duration_cast<std::chrono::microseconds>(timeout_).count());
    session_.setTimeout(timeout, timeout, timeout);
  }

  Poco::Net::HTTPClientSession& session() { return session_; }

  // The reply to the request just sent. The body stream passes on the library's failures (a
  // time-out in the middle of the body among them) instead of ending as if the body were whole.
  std::istream& receive(HTTPResponse& response) {
    socketImpl_->startReply(timeout_);
    std::istream& body = session_.receiveResponse(response);
    body.exceptions(std::ios::badbit);
    return body;
  }

 private:
  DeadlineSocketImpl* socketImpl_;
  Poco::Net::HTTPClientSession session_;
  std::chrono::milliseconds timeout_;
};

// Up to `limit` bytes of the body, read in blocks of 8192 as they arrive; the rest stays unread
// (the connection ends with the exchange).
std::string readBody(std::istream& body, std::size_t limit) {
  std::string bytes;
  char block[8192];
  while (bytes.size() < limit) {
    body.read(block, static_cast<std::streamsize>(std::min(sizeof block, limit - bytes.size())));
    if (body.gcount() == 0) break;
    bytes.append(block, static_cast<std::size_t>(body.gcount()));
  }
  return bytes;
}

// The body read whole, or BadAnswer when it holds more than `limit` bytes.
std::string readWholeBody(std::istream& body, std::size_t limit) {
  std::string bytes = readBody(body, limit);
  if (body.peek() != std::char_traits<char>::eof())
    throw BadAnswer("more than " + std::to_string(limit) + " bytes");
  return bytes;
}

// Reads as a C library's decimal conversion does: leading white space, an optional sign, digits;
// what follows is ignored, and no digits read as 0 (so "126\n" is 126).
long long leadingInteger(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (at < text.size() && text[at] == '+') ++at;
  long long value = 0;
  std::from_chars(text.data() + at, text.data() + text.size(), value);
  return value;
}

// The server_session_id header: "-1" when absent; BadAnswer when not a decimal int32.
std::int32_t sessionIdOf(const HTTPResponse& response) {
  const std::string text = response.get(std::string(Zv::sessionIdHeader), std::string(Zv::noSessionId));
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw BadAnswer("Invalid server session id.");
  return value;
}

// The reply's status code. The library keeps it in its HTTPStatus enumeration, which cannot hold
// every code a server may send (933, say), so it is never read as that type: the library writes
// the status line, and the code is read from there.
int statusCodeOf(const HTTPResponse& response) {
  std::ostringstream head;
  response.write(head);
  const std::string line = head.str();
  const std::size_t space = line.find(' ');
  int code = 0;
  if (space != std::string::npos) std::from_chars(line.data() + space + 1, line.data() + line.size(), code);
  return code;
}

HTTPRequest postRequest(const char* target, const Message& message) {
  HTTPRequest request(HTTPRequest::HTTP_POST, target, HTTPRequest::HTTP_1_0);
  request.setContentType("application/octet-stream");
  request.set("Expect", "100-continue");
  mu::CounterStream counter;
  message.serialize(counter);
  counter.flush();
  request.setContentLength64(static_cast<Poco::Int64>(counter.size()));
  return request;
}

// Writes onto the session's socket in blocks of 256 KiB. The library's own body stream sends
// 4 KiB at a time, a system call each, which halves the rate of a large scene.
class SocketBodyBuf final : public std::streambuf {
 public:
  // `bodySize` only sizes the block: a small message needs no large one.
  SocketBodyBuf(Poco::Net::StreamSocket& socket, std::uint64_t bodySize)
      : socket_(socket), block_(std::clamp<std::uint64_t>(bodySize, 1, 256 * 1024)) {
    setp(block_.data(), block_.data() + block_.size());
  }

 protected:
  int_type overflow(int_type c) override {
    sendBlock();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    if (count < epptr() - pptr()) {
      std::memcpy(pptr(), bytes, static_cast<std::size_t>(count));
      pbump(static_cast<int>(count));
      return count;
    }
    sendBlock();
    sendAll(bytes, count);  // large arrays go out as they are, without a copy
    return count;
  }
  int sync() override {
    sendBlock();
    return 0;
  }

 private:
  void sendBlock() {
    sendAll(pbase(), pptr() - pbase());
    setp(block_.data(), block_.data() + block_.size());
  }
  // Throws the library's exceptions (time-out, reset), which end the exchange.
  void sendAll(const char* bytes, std::streamsize count) {
    while (count > 0) {
      const int sent = socket_.sendBytes(bytes, static_cast<int>(std::min<std::streamsize>(count, 1 << 30)));
      if (sent <= 0) throw std::runtime_error("the connection took no more bytes");
      bytes += sent;
      count -= sent;
    }
  }

  Poco::Net::StreamSocket& socket_;
  std::vector<char> block_;
};

void sendBody(Poco::Net::HTTPClientSession& session, HTTPRequest& request, const Message& message) {
  // The library buffers the request head in its body stream: send it, then the body beside it.
  session.sendRequest(request).flush();
  SocketBodyBuf buffer(session.socket(), static_cast<std::uint64_t>(request.getContentLength64()));
  std::ostream body(&buffer);
  body.exceptions(std::ios::badbit);
  message.serialize(body);
  body.flush();
}

}  // namespace

std::chrono::milliseconds readTimeoutFor(std::chrono::nanoseconds left) {
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

Client::Client(const ServerSettings& settings)
    : host_(settings.host), port_(settings.port), timeoutMs_(settings.timeoutMs) {}

bool Client::isServerAvailable(std::int32_t timeoutMs) {
  try {
    Exchange exchange(host_, port_, timeoutMs);
    HTTPRequest request(HTTPRequest::HTTP_GET, "/protocol_version", HTTPRequest::HTTP_1_0);
    exchange.session().sendRequest(request);
    HTTPResponse response;
    std::istream& body = exchange.receive(response);
    serverSessionId_ = sessionIdOf(response);
    const std::string version = readBody(body, kMaxVersionBytes);
    const bool ok = statusCodeOf(response) == HTTPResponse::HTTP_OK;
    if (ok && leadingInteger(version) == kProtocolVersion) {
      errorMessage_.clear();
      return true;
    }
    errorMessage_ = ok ? "Version doesn't match server." : "Server is not working.";
  } catch (const Poco::TimeoutException&) {
    errorMessage_ = kTimeoutText;
  } catch (const Poco::Exception& error) {
    errorMessage_ = error.displayText();
  } catch (const std::exception& error) {
    // BadAnswer, or a failure of the process itself (memory).
    errorMessage_ = error.what();
  }
  errorMessage_ += " [" + host_ + ":" + std::to_string(port_) + "]";
  return false;
}

bool Client::post(const char* target, const Message& message) {
  try {
    Exchange exchange(host_, port_, timeoutMs_);
    HTTPRequest request = postRequest(target, message);
    sendBody(exchange.session(), request, message);
    HTTPResponse response;
    std::istream& body = exchange.receive(response);
    readBody(body, kMaxPostReplyBytes);  // not ignore(), which waits for one byte beyond its count
    return statusCodeOf(response) == HTTPResponse::HTTP_OK;
  } catch (...) {
    return false;
  }
}

bool Client::sendSet(const SetMessage& message) { return post("set", message); }
bool Client::sendDelete(const DeleteMessage& message) { return post("delete", message); }
bool Client::sendFence(const FenceMessage& message) { return post("fence", message); }

std::shared_ptr<ResponseMessage> Client::send(const QueryMessage& message) { return sendQuery(message, timeoutMs_); }

std::shared_ptr<ResponseMessage> Client::sendQuery(const QueryMessage& message, std::int32_t timeoutMs) {
  try {
    Exchange exchange(host_, port_, timeoutMs);
    HTTPRequest request = postRequest("query", message);
    sendBody(exchange.session(), request, message);
    HTTPResponse response;
    std::istream& body = exchange.receive(response);
    if (statusCodeOf(response) != HTTPResponse::HTTP_OK) {
      errorMessage_ = "Server is stopped.";
      return nullptr;
    }
    mu::MemoryStream bytes(readWholeBody(body, kMaxResponseBytes));
    auto answer = std::make_shared<ResponseMessage>();
    answer->deserialize(bytes);
    return answer;
  } catch (const Poco::TimeoutException&) {
    errorMessage_ = kTimeoutText;
  } catch (const Poco::Exception& error) {
    errorMessage_ = error.displayText();
  } catch (const std::exception& error) {
    // A body that does not read (mu::ReadError, BadAnswer) or a count too large to hold.
    errorMessage_ = std::string("Invalid response: ") + error.what();
  }
  return nullptr;
}

}  // namespace ms
