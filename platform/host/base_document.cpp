#include "base_document.h"

#include <atomic>
#include <cassert>

#include "host_rotation.h"

namespace cinema {

namespace {

uint64_t nextSerial() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

bool isLocationParameter(int32_t id) { return id == DOCUMENT_PATH || id == DOCUMENT_FILENAME; }

// The local matrix as the components matrix tracks animate.
struct Placement {
  Vec3 position, rotation, scale;

  explicit Placement(const HostMatrix& matrix)
      : position(matrix.off),
        rotation(matrixToHpb(matrix)),
        scale{length(matrix.x), length(matrix.y), length(matrix.z)} {}

  // TrackTarget lists position, rotation and scale in that order, x y z (H P B) each.
  double& component(TrackTarget target) {
    const int index = static_cast<int>(target);
    assert(index >= 0 && index < 9 && "component: not a matrix target");
    Vec3& group = index < 3 ? position : index < 6 ? rotation : scale;
    return index % 3 == 0 ? group.x : index % 3 == 1 ? group.y : group.z;
  }
};

// Applies the tracks of `object` and of its tags at `now`. A tag's matrix tracks move the object
// (as a target or alignment tag drives its object); parameter tracks set the parameter of the
// node holding the track. Nodes are written only when a value differs, so evaluating twice at
// one time leaves the dirty counts alone.
void animate(HostObject& object, const HostTime& now) {
  std::optional<Placement> placement;
  const auto apply = [&](HostNode& owner) {
    for (const AnimationTrack& track : owner.tracks()) {
      if (track.keys.empty()) continue;
      const double value = track.valueAt(now);
      if (track.target == TrackTarget::Parameter) {
        if (owner.parameter(track.parameterId) != GeData(value)) owner.setParameter(track.parameterId, GeData(value));
        continue;
      }
      if (!placement) placement.emplace(object.localMatrix());
      placement->component(track.target) = value;
    }
  };
  apply(object);
  for (const auto& tag : object.tags()) apply(*tag);
  if (!placement) return;
  const HostMatrix moved = composeMatrix(placement->position, placement->rotation, placement->scale);
  if (moved != object.localMatrix()) object.setLocalMatrix(moved);
}

// The object after `object` in a depth-first walk of the tree, without recursion: deep trees
// must not cost stack.
HostObject* nextInTree(HostObject* object) {
  if (object->firstChild()) return object->firstChild();
  for (; object; object = object->parent()) {
    if (object->next()) return object->next();
  }
  return nullptr;
}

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

HostObject* BaseDocument::setEditorCamera(std::unique_ptr<HostObject> camera) {
  // A view that looked through the camera being replaced looks through its successor, so the
  // view never holds a freed object.
  if (activeView_ && editorCamera_ && activeView_->camera == editorCamera_.get()) activeView_->camera = camera.get();
  editorCamera_ = std::move(camera);
  return editorCamera_.get();
}

HostTime BaseDocument::time() const {
  GeData value;
  return GetParameter(documentTime, value) ? value.GetTime() : HostTime{};
}

void BaseDocument::setTime(const HostTime& time) { parameters_[documentTime] = GeData(time); }

void BaseDocument::evaluate() {
  const HostTime now = time();
  for (HostObject* object = firstObject_; object; object = nextInTree(object)) animate(*object, now);
  if (editorCamera_) animate(*editorCamera_, now);
  ++evaluations_;
}

GeData BaseDocument::parameter(int32_t id) const {
  GeData value;
  GetParameter(id, value);
  return value;
}

}  // namespace cinema
