#include "base_document.h"

#include <atomic>
#include <cassert>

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

BaseDocument::~BaseDocument() {
  // The top-level chain in a loop; each object frees its own children.
  HostObject* object = firstObject_;
  firstObject_ = lastObject_ = nullptr;
  while (object) {
    HostObject* following = object->next_;
    object->document_ = nullptr;
    object->prev_ = object->next_ = nullptr;
    delete object;
    object = following;
  }
}

HostObject* BaseDocument::insertObject(std::unique_ptr<HostObject> object, HostObject* after) {
  if (!object) return nullptr;
  // `after` null (or not a top-level object of this document): the object goes last.
  if (!after || after->document_ != this) {
    assert(!after && "insertObject: `after` is not a top-level object of this document");
    after = lastObject_;
  }
  HostObject* held = object.release();
  held->parent_ = nullptr;
  held->document_ = this;
  held->prev_ = after;
  held->next_ = after ? after->next_ : nullptr;
  if (after) {
    if (after->next_) after->next_->prev_ = held;
    else lastObject_ = held;
    after->next_ = held;
  } else {
    firstObject_ = lastObject_ = held;
  }
  // A document object belongs to no generator's cache.
  if (held->cacheParent_) held->markCacheMembers(nullptr);
  return held;
}

HostMaterial* BaseDocument::addMaterial(std::unique_ptr<HostMaterial> material) {
  if (!material) return nullptr;
  materials_.push_back(std::move(material));
  return materials_.back().get();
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
