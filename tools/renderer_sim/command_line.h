// The command line of zv-renderer-sim:
//
//   ru_zadireru.exe -pluginFile=<path>            (run under that name) the launcher, launcher.h
//   zv-renderer-sim launch -pluginFile=<path> [--script FILE] [--record FILE] [--brief]
//   zv-renderer-sim install DIR [--version V] [--script FILE] [--record FILE] [--hive HKCU|HKLM]
//   zv-renderer-sim command TEXT [--port P]       one UDP command datagram to 127.0.0.1
//   zv-renderer-sim decode-zva FILE [--full]      a .zva package as JSON on standard output
//   zv-renderer-sim hold [--ms N]                 sleep until SIGTERM/SIGINT (or N ms)
//   zv-renderer-sim [SUBCOMMAND] --help           the usage of one subcommand, or of all
//
// Exit codes: 0 success (help included), 1 failure (reported on standard error), 2 wrong usage
// (with the usage on standard error).
#pragma once

#include <string>
#include <vector>

namespace zv::sim {

// `arguments[0]` is the program's name as started; the base name "ru_zadireru.exe" selects the
// launcher. For the executable's main thread.
int runCommandLine(const std::vector<std::string>& arguments);

}  // namespace zv::sim
