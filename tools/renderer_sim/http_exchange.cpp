/*
 * Reads one request from a connection and writes one response back. The head is collected in
 * blocks until its blank line, so the last block may already hold part of the body; that part is
 * put into the request first and the rest is read after it. Head lines are split, parsed and
 * checked before the body length is trusted to size anything. Malformed input leaves as WireError,
 * a lost peer as ConnectionError.
 */
#include "http_exchange.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "wire_reader.h"

namespace zv::sim {

namespace {

constexpr size_t maxHead = 64 * 1024;

bool sameText(const std::string& a, const std::string& b) {
  // The casts matter: std::tolower is undefined for negative values, which a plain char above 127
  // can be.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The head up to the blank line, without it; what came after it is the start of the body.
std::string readHead(Connection& connection, std::string& bodyStart) {
  std::string bytes;
  size_t end;
  // The search covers the whole text again after a block is added, so a blank line split between
  // two blocks is still found.
  while ((end = bytes.find("\r\n\r\n")) == std::string::npos) {
    if (bytes.size() >= maxHead) throw WireError("HTTP head above 64 KiB");
    char block[4096];
    const size_t n = connection.readSome(block, sizeof block);
    if (n == 0) throw ConnectionError("the peer closed the connection inside the HTTP head");
    bytes.append(block, n);
  }
  // The body's start must be copied out before the resize below cuts it off.
  bodyStart = bytes.substr(end + 4);
  bytes.resize(end);
  return bytes;
}

// The text after the last line break is added as well, so the result has at least one element,
// even for an empty head; readHttpRequest relies on that when it takes the front.
std::vector<std::string> lines(const std::string& head) {
  std::vector<std::string> result;
  size_t start = 0;
  for (size_t end; (end = head.find("\r\n", start)) != std::string::npos; start = end + 2)
    result.push_back(head.substr(start, end - start));
  result.push_back(head.substr(start));
  return result;
}

void parseRequestLine(const std::string& line, HttpRequest& request) {
  const size_t first = line.find(' ');
  // A missing first space is passed on as npos, so the one test below covers both. The line must
  // hold exactly two spaces: "POST set HTTP/1.0" has them at 4 and 8, which makes the target the 3
  // characters from 5.
  const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos)
    throw WireError("malformed HTTP request line \"" + line.substr(0, 200) + "\"");
  request.method = line.substr(0, first);
  request.target = line.substr(first + 1, second - first - 1);
  request.version = line.substr(second + 1);
}

uint64_t contentLength(const HttpRequest& request, uint64_t maxBody) {
  const std::string text = request.header("Content-Length");
  if (text.empty()) return 0;
  uint64_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  // A number too large for 64 bits fails here as well, through the error code. An absent or empty
  // header has already returned 0 above.
  if (error != std::errc() || end != text.data() + text.size()) throw WireError("malformed Content-Length \"" + text + "\"");
  if (length > maxBody) throw WireError("Content-Length " + text + " above " + std::to_string(maxBody));
  return length;
}

// The reason phrase of the statuses the scene server answers of itself; a scripted one gets
// "Scripted".
const char* reasonOf(int status) {
  static const std::pair<int, const char*> phrases[] = {
      {200, "OK"},
      {400, "Bad Request"},
      {404, "Not Found"},
      {411, "Length Required"},
      {415, "Unsupported Media Type"},
      {417, "Expectation Failed"},
      {505, "HTTP Version Not Supported"},
  };
  for (const auto& [code, phrase] : phrases)
    if (code == status) return phrase;
  return "Scripted";
}

}  // namespace

// Headers are searched in arrival order, so of two with the same name the first wins. An absent
// header and one with an empty value look alike to the caller.
std::string HttpRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (sameText(key, name)) return value;
  return {};
}

HttpRequest readHttpRequest(Connection& connection, uint64_t maxBody) {
  HttpRequest request;
  const std::vector<std::string> headLines = lines(readHead(connection, request.body));
  parseRequestLine(headLines.front(), request);
  for (size_t i = 1; i < headLines.size(); ++i) {
    const size_t colon = headLines[i].find(':');
    if (colon == std::string::npos) throw WireError("malformed HTTP header \"" + headLines[i].substr(0, 200) + "\"");
    // Blanks before the value are skipped; when nothing else follows the colon the search gives
    // npos, and the header is kept with an empty value.
    const size_t value = headLines[i].find_first_not_of(" \t", colon + 1);
    request.headers.emplace_back(headLines[i].substr(0, colon),
                                 value == std::string::npos ? std::string() : headLines[i].substr(value));
  }
  // Read in slices, so storage grows only with the bytes that really arrive.
  const uint64_t length = contentLength(request, maxBody);
  // Bytes past the stated length are refused, not kept for a later request. Without a
  // Content-Length the limit is 0, so a body byte that came along with the head ends here.
  if (request.body.size() > length) throw WireError("more bytes than the Content-Length");
  constexpr uint64_t slice = 1 << 20;
  // With a length of 3,000,000 and 1,000 bytes already in hand, the body grows by 1,048,576 twice
  // and then by the remaining 901,848.
  while (request.body.size() < length) {
    const size_t start = request.body.size();
    request.body.resize(start + std::min(slice, length - start));
    connection.read(request.body.data() + start, request.body.size() - start);
  }
  return request;
}

void writeHttpResponse(Connection& connection, const HttpResponse& response) {
  std::string bytes = "HTTP/1.0 " + std::to_string(response.status) + " " + reasonOf(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) bytes += name + ": " + value + "\r\n";
  // The length is taken from the body and the closing header is fixed, so neither needs to be
  // among the response's own headers.
  bytes += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
  bytes += response.body;
  connection.writeBytes(bytes.data(), bytes.size());
}

}  // namespace zv::sim
