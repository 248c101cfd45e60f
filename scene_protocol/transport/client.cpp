#include "transport/client.h"

#include "wire/counter_stream.h"
#include "wire/memory_stream.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <vector>

namespace ms {
namespace {

using Poco::Net::HTTPRequest;
using Poco::Net::HTTPResponse;

constexpr const char* kTimeoutText = "Could not reach server (timeout).";
constexpr const char* kSessionHeader = "server_session_id";

// Thrown inside an exchange for what the server sent that cannot be taken; caught by the caller.
class BadAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::unique_ptr<Poco::Net::HTTPClientSession> openSession(const std::string& host, std::uint16_t port,
                                                          std::int32_t timeoutMs) {
  auto session = std::make_unique<Poco::Net::HTTPClientSession>(host, port);
  const Poco::Timespan timeout(static_cast<Poco::Timespan::TimeDiff>(timeoutMs) * 1000);
  session->setTimeout(timeout, timeout, timeout);
  return session;
}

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
  if (bytes.size() == limit && body.peek() != std::char_traits<char>::eof())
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
  const std::string text = response.get(kSessionHeader, "-1");
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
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

Client::Client(const ServerSettings& settings)
    : host_(settings.host), port_(settings.port), timeoutMs_(settings.timeoutMs) {}

bool Client::isServerAvailable(std::int32_t timeoutMs) {
  try {
    auto session = openSession(host_, port_, timeoutMs);
    HTTPRequest request(HTTPRequest::HTTP_GET, "/protocol_version", HTTPRequest::HTTP_1_0);
    session->sendRequest(request);
    HTTPResponse response;
    std::istream& body = session->receiveResponse(response);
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
    auto session = openSession(host_, port_, timeoutMs_);
    HTTPRequest request = postRequest(target, message);
    sendBody(*session, request, message);
    HTTPResponse response;
    std::istream& body = session->receiveResponse(response);
    body.ignore(std::numeric_limits<std::streamsize>::max());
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
    auto session = openSession(host_, port_, timeoutMs);
    HTTPRequest request = postRequest("query", message);
    sendBody(*session, request, message);
    HTTPResponse response;
    std::istream& body = session->receiveResponse(response);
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
