// A second process for the connector's tests. Usage:
//   zv_connector_child client-id           prints the connector's client id
//   zv_connector_child write-args OUT ARGS  writes the working folder and each ARG to OUT, one a line
//   zv_connector_child sleep SECONDS        waits, then ends (a process that runs under its name)
//   zv_connector_child -pluginFile=PATH     stands in for the renderer's launcher: writes the working
//                                           folder and its arguments to launched-with.txt there
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "util/client_id.h"

namespace {

void writeArguments(const char* path, int first, int argc, char** argv) {
  std::ofstream out(path, std::ios::binary);
  char folder[4096];
  out << (getcwd(folder, sizeof folder) ? folder : "?") << '\n';
  for (int i = first; i < argc; ++i) out << argv[i] << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "client-id") == 0) {
    std::fputs(Zv::connectorClientId().c_str(), stdout);
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "write-args") == 0) {
    writeArguments(argv[2], 3, argc, argv);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "sleep") == 0) {
    sleep(static_cast<unsigned>(std::atoi(argv[2])));
    return 0;
  }
  if (argc >= 2 && std::strncmp(argv[1], "-pluginFile=", 12) == 0) {
    writeArguments("launched-with.txt", 1, argc, argv);
    return 0;
  }
  std::fputs("usage: zv_connector_child client-id | write-args OUT ARGS... | sleep SECONDS | -pluginFile=PATH\n",
             stderr);
  return 2;
}
