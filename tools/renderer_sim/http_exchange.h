// One HTTP/1.0 exchange on an accepted connection, as the scene server needs it: the request
// line, the headers (the head at most 64 KiB), and a body read by its Content-Length (none
// without one); then one response with a Content-Length, after which the server closes.
//
// A request target is taken as it came: the scene protocol's clients post to "set" without a
// leading slash. An "Expect: 100-continue" header gets no interim answer: the clients send the
// body at once. Used by the stand-in's scene server thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "connection.h"

namespace zv::sim {

struct HttpRequest {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order, as spelt
  std::string body;

  // The first header of that name (ASCII case ignored); empty when absent.
  std::string header(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// WireError for a malformed head or a body above `maxBody`; ConnectionError when the peer goes.
HttpRequest readHttpRequest(Connection& connection, uint64_t maxBody);
void writeHttpResponse(Connection& connection, const HttpResponse& response);

}  // namespace zv::sim
