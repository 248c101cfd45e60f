// A second process for the connector's tests. Usage:
//   zv_connector_child client-id     prints the connector's client id
#include <cstdio>
#include <cstring>

#include "client_id.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "client-id") == 0) {
    std::fputs(Zv::connectorClientId().c_str(), stdout);
    return 0;
  }
  std::fputs("usage: zv_connector_child client-id\n", stderr);
  return 2;
}
