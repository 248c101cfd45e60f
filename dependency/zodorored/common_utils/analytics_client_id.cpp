#include "analytics_client_id.h"

#include "client_id.h"
#include "string_utils.h"

namespace Zv {

std::string loadOrCreateClientId(const std::u16string& path) {
  if (auto line = readClientIdLine(path)) return std::move(*line);
  const std::string id = newGuidString();
  // An empty file would stand for an empty id on every later start; better to try again then.
  if (id.empty()) return id;
  return createClientIdFile(path, id);
}

const std::string& analyticsClientId() {
  static const std::string id = loadOrCreateClientId(clientIdFilePath());
  return id;
}

}  // namespace Zv
