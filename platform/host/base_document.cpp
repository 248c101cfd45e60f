#include "base_document.h"

#include <atomic>

namespace cinema {

namespace {

uint64_t nextSerial() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

bool isLocationParameter(int32_t id) { return id == DOCUMENT_PATH || id == DOCUMENT_FILENAME; }

}  // namespace

BaseDocument::BaseDocument(Filename name) : serial_(nextSerial()) {
  SetDocumentPath(Filename());
  SetDocumentName(name);
}

bool BaseDocument::GetParameter(int32_t id, GeData& out) const {
  const auto found = parameters_.find(id);
  if (found == parameters_.end()) return false;
  out = found->second;
  return true;
}

bool BaseDocument::SetParameter(int32_t id, const GeData& value) {
  // The location must stay a file name: every reader of the path takes it as one.
  if (isLocationParameter(id) && value.GetType() != GeDataType::Filename) return false;
  parameters_[id] = value;
  return true;
}

std::optional<String> BaseDocument::GetPluginData(int32_t pluginId) const {
  const auto found = pluginData_.find(pluginId);
  if (found == pluginData_.end()) return std::nullopt;
  return found->second;
}

GeData BaseDocument::parameter(int32_t id) const {
  GeData value;
  GetParameter(id, value);
  return value;
}

}  // namespace cinema
