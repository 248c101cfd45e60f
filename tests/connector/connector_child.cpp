// A second process for the connector's tests. Usage:
//   zv_connector_child client-id           prints the connector's client id
//   zv_connector_child write-args OUT ARGS  writes the working folder and each ARG to OUT, one a line
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "client_id.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "client-id") == 0) {
    std::fputs(Zv::connectorClientId().c_str(), stdout);
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "write-args") == 0) {
    std::ofstream out(argv[2], std::ios::binary);
    char folder[4096];
    out << (getcwd(folder, sizeof folder) ? folder : "?") << '\n';
    for (int i = 3; i < argc; ++i) out << argv[i] << '\n';
    return 0;
  }
  std::fputs("usage: zv_connector_child client-id | write-args OUT ARGS...\n", stderr);
  return 2;
}
