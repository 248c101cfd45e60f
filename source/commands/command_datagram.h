// The text commands the renderer sends, one per UDP datagram, and how one is taken apart.
//
// A datagram holds at most 512 bytes of text in the system code page: a command name, optionally
// followed by ":" and an argument. No terminator is needed; a NUL byte ends the text early.
//
//   "StartSync"              name "StartSync", no argument
//   "OpenScene:/a b.c4d"     name "OpenScene", argument "/a b.c4d"
//   "a:b:c"                  name "a", argument "b:c"       (split at the first colon only)
//   "StartSync:"             name "StartSync:", no argument (nothing follows the colon)
//   "OpenScene:/a.c4d\0"     name "OpenScene", argument "/a.c4d" (the NUL ends the text)
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Zv {

inline constexpr size_t maxCommandDatagramSize = 512;

// The command text of a datagram: its bytes up to the first NUL byte (all of them when none).
std::string_view commandText(std::string_view datagram);

struct ParsedCommand {
  std::string_view name;
  std::optional<std::string_view> argument;  // set only when at least one byte follows the colon
};

// Splits `text` at its first ":" when at least one byte follows it; otherwise the whole text is
// the name. The views point into `text`.
ParsedCommand parseCommand(std::string_view text);

// The argument, given in the system code page, as UTF-8. Bytes that do not form text in that code
// page become U+FFFD.
std::string argumentToUtf8(std::string_view argument);

// The text as it may be shown on a console line: control characters become '?', so a datagram
// cannot move the cursor or start escape sequences on the terminal of the host.
std::string printableText(std::string_view text);

}  // namespace Zv
