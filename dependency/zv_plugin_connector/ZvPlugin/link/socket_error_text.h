// Texts for socket errors in the log of the renderer link.
//
// The texts are keyed by the numbers of the Windows C runtime (100 to 140), which differ from
// this system's errno values (ECONNREFUSED is 107 there, 111 on Linux); `systemSocketErrorText`
// translates an errno value of this system first.
//
// Pure functions; any thread may call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Zv {

// The text for a runtime error number: "Connection refused." for 107. Any number outside the
// table gives "Unknown socket error (<n>)", a negative one "Unknown socket error (invalid error
// code)".
std::string socketErrorText(int32_t n);

// The runtime error number of an errno value of this system; empty when the table has no text
// for that error.
std::optional<int32_t> runtimeSocketErrorNumber(int systemError);

// The text for an errno value of this system: the table's text when it has one, else "Unknown
// socket error (<errno>)" with this system's number.
std::string systemSocketErrorText(int systemError);

}  // namespace Zv
