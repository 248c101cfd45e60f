// zv-renderer-sim: the renderer stand-in's executable (usage in command_line.h).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "command_line.h"

int main(int argc, char** argv) {
  try {
    return zv::sim::runCommandLine(std::vector<std::string>(argv, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zv-renderer-sim: %s\n", error.what());
    return 1;
  }
}
