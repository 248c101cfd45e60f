// A fresh process for the client id tests. Usage:
//   zv_client_ids_child [analytics-first]
// prints the connector's client id and the analytics client id, one a line, loading the
// connector's first unless told otherwise.
#include <cstdio>
#include <cstring>
#include <string>

#include "analytics_client_id.h"
#include "util/client_id.h"

int main(int argc, char** argv) {
  const bool analyticsFirst = argc == 2 && std::strcmp(argv[1], "analytics-first") == 0;
  std::string analytics;
  if (analyticsFirst) analytics = Zv::analyticsClientId();
  const std::string connector = Zv::connectorClientId();
  if (!analyticsFirst) analytics = Zv::analyticsClientId();
  std::printf("%s\n%s\n", connector.c_str(), analytics.c_str());
  return 0;
}
