/*
 * Checks the text given for socket errors, which are looked up in a table whose numbers differ
 * from the system's errno values. socketErrorText takes a table number directly;
 * systemSocketErrorText starts from an errno value, for which runtimeSocketErrorNumber gives the
 * table number or nothing. Both fall back to an "Unknown socket error" text.
 */
#include "link/socket_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace Zv;

TEST(SocketErrorText, KnowsTheRuntimeNumbersAndNamesOthersUnknown) {
  struct Case {
    int32_t number;
    std::string text;
  };
  // 111 stays unknown here although Linux uses it for ECONNREFUSED, since this path does no errno
  // translation. -1 gets wording of its own, with "invalid error code" in place of the number.
  const Case cases[] = {
      {100, "Address already in use."},    {107, "Connection refused."},
      {108, "Connection reset by peer."},  {118, "Network unreachable."},
      {126, "Socket is not connected."},   {138, "Connection timed out."},
      {140, "Operation would block."},     {111, "Unknown socket error (111)"},
      {0, "Unknown socket error (0)"},     {-1, "Unknown socket error (invalid error code)"},
  };
  for (const auto& c : cases) EXPECT_EQ(socketErrorText(c.number), c.text) << c.number;
}

// This system numbers the errors differently (ECONNREFUSED is 111 on Linux, 107 in the table).
TEST(SocketErrorText, TranslatesThisSystemsErrnoValues) {
  struct Case {
    int systemError;
    std::string text;
  };
  const Case cases[] = {
      {EADDRINUSE, "Address already in use."},
      {EADDRNOTAVAIL, "Address not available."},
      {EAFNOSUPPORT, "Address family not supported."},
      {EALREADY, "Connection already in progress."},
      {ECONNABORTED, "Connection aborted."},
      {ECONNREFUSED, "Connection refused."},
      {ECONNRESET, "Connection reset by peer."},
      {EHOSTUNREACH, "Host unreachable."},
      {EINPROGRESS, "Operation in progress."},
      {EISCONN, "Socket already connected."},
      {ENETDOWN, "Network is down."},
      {ENETRESET, "Network dropped connection."},
      {ENETUNREACH, "Network unreachable."},
      {ENOBUFS, "No buffer space available."},
      {ENOTCONN, "Socket is not connected."},
      {ENOTSOCK, "Not a socket."},
      {EOPNOTSUPP, "Operation not supported."},
      {EPROTO, "Protocol error."},
      {EPROTONOSUPPORT, "Protocol not supported."},
      {EPROTOTYPE, "Protocol wrong type for socket."},
      {ETIMEDOUT, "Connection timed out."},
      {EWOULDBLOCK, "Operation would block."},
      {EPERM, "Unknown socket error (" + std::to_string(EPERM) + ")"},
  };
  for (const auto& c : cases) EXPECT_EQ(systemSocketErrorText(c.systemError), c.text) << c.systemError;
  // An error without an entry keeps its own number, even one that means something else in the table.
  EXPECT_FALSE(runtimeSocketErrorNumber(ESHUTDOWN));
  // ESHUTDOWN is 108 on Linux, and 108 in the table is "Connection reset by peer.", so looking the
  // raw errno up there would give a wrong text.
  EXPECT_EQ(systemSocketErrorText(ESHUTDOWN), "Unknown socket error (" + std::to_string(ESHUTDOWN) + ")");
}
