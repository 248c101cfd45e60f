/*
 * Turns socket errors into log texts through one table that is searched by either of its two
 * number columns. An errno value is first translated to its runtime number, and that number then
 * selects the text. Numbers without a row end in a generic text that carries the number.
 */
#include "link/socket_error_text.h"

#include <cerrno>
#include <string_view>

namespace Zv {
namespace {

struct SocketError {
  int systemError;        // errno value of this system
  int32_t runtimeNumber;  // the same error in the Windows C runtime
  std::string_view text;
};

// Both lookups scan from the top and return the first match, so each number should stay unique
// within its column.
constexpr SocketError socketErrors[] = {
    {EADDRINUSE, 100, "Address already in use."},
    {EADDRNOTAVAIL, 101, "Address not available."},
    {EAFNOSUPPORT, 102, "Address family not supported."},
    {EALREADY, 103, "Connection already in progress."},
    {ECONNABORTED, 106, "Connection aborted."},
    {ECONNREFUSED, 107, "Connection refused."},
    {ECONNRESET, 108, "Connection reset by peer."},
    {EHOSTUNREACH, 110, "Host unreachable."},
    {EINPROGRESS, 112, "Operation in progress."},
    {EISCONN, 113, "Socket already connected."},
    {ENETDOWN, 116, "Network is down."},
    {ENETRESET, 117, "Network dropped connection."},
    {ENETUNREACH, 118, "Network unreachable."},
    {ENOBUFS, 119, "No buffer space available."},
    {ENOTCONN, 126, "Socket is not connected."},
    {ENOTSOCK, 128, "Not a socket."},
    {EOPNOTSUPP, 130, "Operation not supported."},
    {EPROTO, 134, "Protocol error."},
    {EPROTONOSUPPORT, 135, "Protocol not supported."},
    {EPROTOTYPE, 136, "Protocol wrong type for socket."},
    {ETIMEDOUT, 138, "Connection timed out."},
    {EWOULDBLOCK, 140, "Operation would block."},
};

std::string unknownSocketErrorText(int n) { return "Unknown socket error (" + std::to_string(n) + ")"; }

}  // namespace

std::string socketErrorText(int32_t n) {
  if (n < 0) return "Unknown socket error (invalid error code)";
  for (const auto& error : socketErrors) {
    if (error.runtimeNumber == n) return std::string(error.text);
  }
  return unknownSocketErrorText(n);
}

std::optional<int32_t> runtimeSocketErrorNumber(int systemError) {
  for (const auto& error : socketErrors) {
    if (error.systemError == systemError) return error.runtimeNumber;
  }
  return std::nullopt;
}

// On Linux, ECONNREFUSED is 111, which maps to 107 and gives "Connection refused."
std::string systemSocketErrorText(int systemError) {
  if (const auto number = runtimeSocketErrorNumber(systemError)) return socketErrorText(*number);
  // A positive errno without a row must not go to socketErrorText, which would take it for a
  // runtime number: Linux's ESHUTDOWN, 108, would read "Connection reset by peer."
  return systemError < 0 ? socketErrorText(systemError) : unknownSocketErrorText(systemError);
}

}  // namespace Zv
