// The executable's command line, run as a real process: help for every subcommand, and the usage
// for arguments it cannot take.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace {

using Arguments = std::vector<std::string>;

// Passes the program's own path as argv[0] and the arguments after it, and asks for the error text
// within the output, so one string can be checked for help and refusals alike. A test gives
// another path to have the program see a different name.
zv::test::ChildResult run(const Arguments& arguments, const std::string& program = ZV_RENDERER_SIM_EXE) {
  Arguments argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return zv::test::runChild(argv, zv::test::ChildErrors::InOutput);
}

}  // namespace

TEST(CommandLine, HelpPrintsTheUsageOfWhatWasAskedAndSucceeds) {
  struct Case {
    Arguments arguments;
    std::string usage;  // a line the help holds
  };
  // A usage text ending in a newline pins the whole line, while "install DIR" without one matches
  // only its start, whatever options follow. The row with "DIR" before "-h" shows that help is
  // still answered after a folder.
  const Case cases[] = {
      {{"--help"}, "  zv-renderer-sim install DIR"},
      {{"help"}, "  zv-renderer-sim decode-zva FILE [--full | --entries]\n"},
      {{"install", "--help"},
       "  zv-renderer-sim install DIR [--version V] [--script FILE] [--record FILE] [--hive HKCU|HKLM]\n"},
      {{"install", "DIR", "-h"}, "  zv-renderer-sim install DIR"},
      {{"launch", "--help"},
       "  zv-renderer-sim launch -pluginFile=<document path> [--script FILE] [--record FILE] [--brief]\n"},
      {{"command", "--help"}, "  zv-renderer-sim command TEXT [--port P]\n"},
      {{"decode-zva", "--help"}, "  zv-renderer-sim decode-zva FILE [--full | --entries]\n"},
      {{"hold", "--help"}, "  zv-renderer-sim hold [--ms N]\n"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.arguments);
    // Each row here has a first argument to label a failure with. The refusal table below holds an
    // empty row, so it labels by problem instead.
    EXPECT_EQ(result.exitCode, 0) << c.arguments[0];
    EXPECT_TRUE(result.output.starts_with("usage:\n")) << result.output;
    EXPECT_NE(result.output.find(c.usage), std::string::npos) << result.output;
  }
}

// Run under the launcher's name it is the launcher, whose help is that of "launch".
TEST(CommandLine, TheLauncherAnswersHelpWithoutStartingTheRenderer) {
  zv::test::TempDir dir;
  const std::string launcher = dir / "ru_zadireru.exe";
  // The link gives the same program a second name without copying it, and run() then hands over
  // the link's path as argv[0].
  std::filesystem::create_symlink(ZV_RENDERER_SIM_EXE, launcher);
  const auto result = run({"--help"}, launcher);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find("  zv-renderer-sim launch -pluginFile="), std::string::npos) << result.output;
}

TEST(CommandLine, RefusesWhatItCannotTakeWithTheUsage) {
  struct Case {
    Arguments arguments;
    std::string problem;
  };
  // Rows about an option first give the folder or text the subcommand needs, so that a missing one
  // is not the problem reported. Port 70000 is a well-formed number, but above 65535.
  const Case cases[] = {
      {{}, "no subcommand"},
      {{"frobnicate"}, "unknown subcommand frobnicate"},
      {{"install"}, "install needs one folder"},
      {{"install", "a", "b"}, "install needs one folder"},
      {{"install", "a", "--colour", "red"}, "unknown or incomplete option --colour"},
      {{"install", "a", "--hive", "HKCR"}, "--hive is HKCU or HKLM"},
      {{"command"}, "command needs one text"},
      {{"command", "StartSync", "--port", "70000"}, "--port is a number from 1 to 65535"},
      {{"decode-zva"}, "decode-zva needs one file"},
      {{"hold", "--ms", "soon"}, "--ms is a number"},
      {{"hold", "extra"}, "hold takes only --ms N"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.arguments);
    // Exit code 2 means that the command line was refused; an installation that was understood but
    // failed ends with 1.
    EXPECT_EQ(result.exitCode, 2) << c.problem;
    // The match starts at the first character, so the problem must come before the usage and
    // nothing may precede it.
    EXPECT_TRUE(result.output.starts_with("zv-renderer-sim: " + c.problem + "\nusage:\n")) << result.output;
  }
}
