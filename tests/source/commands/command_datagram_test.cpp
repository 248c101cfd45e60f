/*
 * Feeds tables of inputs to four string functions, each tested apart from the others: cutting a
 * datagram's text at a NUL, splitting it into name and argument, turning an argument into UTF-8
 * and making a console form.
 */
#include "commands/command_datagram.h"

#include <gtest/gtest.h>

using namespace Zv;
using namespace std::string_literals;

TEST(CommandDatagram, SplitsAtTheFirstColonWhenSomethingFollowsIt) {
  struct Case {
    std::string text;
    std::string name;
    std::optional<std::string> argument;
  };
  // A trailing colon stays in the name, so "StartSync:" is not "StartSync"; "OpenScene::" does
  // split, with ":" as its argument.
  const Case cases[] = {
      {"StartSync", "StartSync", std::nullopt},
      {"StartSync:", "StartSync:", std::nullopt},
      {"a:b:c", "a", "b:c"},
      {"OpenScene:C:\\a b.c4d", "OpenScene", "C:\\a b.c4d"},
      {"OpenScene::", "OpenScene", ":"},
      {":x", "", "x"},
      {":", ":", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const ParsedCommand parsed = parseCommand(c.text);
    EXPECT_EQ(parsed.name, c.name) << c.text;
    EXPECT_EQ(parsed.argument, c.argument) << c.text;
  }
}

TEST(CommandDatagram, TheTextEndsAtTheFirstNul) {
  // The s suffix keeps the bytes after \0, which a plain literal would lose on conversion to
  // std::string.
  const std::pair<std::string, std::string> cases[] = {
      {"StopSync", "StopSync"},
      {"OpenScene:/a.c4d\0"s, "OpenScene:/a.c4d"},
      {"Sync\0Light"s, "Sync"},
      {"\0StartSync"s, ""},
      {"", ""},
  };
  for (const auto& [datagram, text] : cases) EXPECT_EQ(commandText(datagram), text);
}

TEST(CommandDatagram, ArgumentsReachTheHandlersAsUtf8) {
  EXPECT_EQ(argumentToUtf8("/scenes/caf\xC3\xA9 1.c4d"), "/scenes/caf\xC3\xA9 1.c4d");
  EXPECT_EQ(argumentToUtf8("x\xFFy"), "x\xEF\xBF\xBDy");
  EXPECT_EQ(argumentToUtf8(""), "");
}

TEST(CommandDatagram, ConsoleFormKeepsTextAndMasksControlCharacters) {
  EXPECT_EQ(printableText("OpenScene:/a b.c4d"), "OpenScene:/a b.c4d");
  // The literal is split because \x7F would otherwise take in the hex digits of "caf".
  EXPECT_EQ(printableText("a\x1B[2Jb\r\n\x7F" "caf\xC3\xA9"), "a?[2Jb???caf\xC3\xA9");
}
