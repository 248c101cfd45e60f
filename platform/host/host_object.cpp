#include "host_object.h"

#include <algorithm>
#include <cassert>

#include "base_document.h"
#include "host_rotation.h"

namespace cinema {

HostObject::HostObject(int32_t type, String name, uint64_t guid) : HostNode(type, std::move(name), guid) {}

HostObject::~HostObject() {
  // Every descendant is unlinked first and then freed without children, so neither long sibling
  // lists nor deep hierarchies cost stack.
  std::vector<HostObject*> descendants;
  for (HostObject* child = firstChild_; child; child = child->next_) descendants.push_back(child);
  firstChild_ = lastChild_ = nullptr;
  for (size_t i = 0; i < descendants.size(); ++i) {
    HostObject* object = descendants[i];
    for (HostObject* child = object->firstChild_; child; child = child->next_) descendants.push_back(child);
    object->firstChild_ = object->lastChild_ = nullptr;
  }
  for (HostObject* object : descendants) delete object;
}

HostObject* HostObject::appendChild(std::unique_ptr<HostObject> child) {
  return insertChildAfter(std::move(child), nullptr);
}

HostObject* HostObject::insertChildAfter(std::unique_ptr<HostObject> child, HostObject* after) {
  if (!child) return nullptr;
  // `after` null (or not one of this object's children): the child goes last.
  if (!after || after->parent_ != this) {
    assert(!after && "insertChildAfter: `after` is not a child of this object");
    after = lastChild_;
  }
  HostObject* held = child.release();
  adopt(held, after);
  return held;
}

void HostObject::adopt(HostObject* child, HostObject* after) {
  child->parent_ = this;
  child->document_ = nullptr;
  if (after) {
    child->prev_ = after;
    child->next_ = after->next_;
    if (after->next_) after->next_->prev_ = child;
    else lastChild_ = child;
    after->next_ = child;
  } else {
    // `after` null here means "no child yet".
    child->prev_ = nullptr;
    child->next_ = firstChild_;
    if (firstChild_) firstChild_->prev_ = child;
    else lastChild_ = child;
    firstChild_ = child;
  }
  // An object put into a cache tree belongs to that cache's generator (and one taken out of a
  // cache into a document object no longer does).
  if (child->cacheParent_ != cacheParent_) child->markCacheMembers(cacheParent_);
  raiseDirty(dirtyChildren);
}

std::unique_ptr<HostObject> HostObject::remove() {
  if (parent_) {
    if (prev_) prev_->next_ = next_;
    else parent_->firstChild_ = next_;
    if (next_) next_->prev_ = prev_;
    else parent_->lastChild_ = prev_;
    parent_->raiseDirty(dirtyChildren);
  } else if (document_) {
    if (prev_) prev_->next_ = next_;
    else document_->firstObject_ = next_;
    if (next_) next_->prev_ = prev_;
    else document_->lastObject_ = prev_;
  } else if (cacheParent_ && (cacheParent_->cache_.get() == this || cacheParent_->deformCache_.get() == this)) {
    // A cache root: the generator hands its cache over.
    HostObject* generator = cacheParent_;
    std::unique_ptr<HostObject> taken =
        std::move(generator->cache_.get() == this ? generator->cache_ : generator->deformCache_);
    generator->raiseDirty(dirtyCache);
    markCacheMembers(nullptr);
    return taken;
  } else {
    // Not held by a parent, a document or a generator: whoever owns it keeps it.
    return nullptr;
  }
  // Out of a cache tree, the object no longer belongs to the cache's generator.
  if (cacheParent_) markCacheMembers(nullptr);
  parent_ = nullptr;
  document_ = nullptr;
  prev_ = next_ = nullptr;
  return std::unique_ptr<HostObject>(this);
}

HostObject* HostObject::setCache(std::unique_ptr<HostObject> cache) {
  cache_ = std::move(cache);
  if (cache_) cache_->markCacheMembers(this);
  raiseDirty(dirtyCache);
  return cache_.get();
}

HostObject* HostObject::setDeformCache(std::unique_ptr<HostObject> cache) {
  deformCache_ = std::move(cache);
  if (deformCache_) deformCache_->markCacheMembers(this);
  raiseDirty(dirtyCache);
  return deformCache_.get();
}

void HostObject::markCacheMembers(HostObject* generator) {
  // This object and its descendants (not the caches of generators among them: those belong to
  // their own generators). Depth-first without recursion.
  std::vector<HostObject*> pending{this};
  while (!pending.empty()) {
    HostObject* object = pending.back();
    pending.pop_back();
    object->cacheParent_ = generator;
    for (HostObject* child = object->firstChild_; child; child = child->next_) pending.push_back(child);
  }
}

void HostObject::setLocalMatrix(const HostMatrix& local) {
  local_ = local;
  raiseDirty(dirtyMatrix);
}

HostMatrix HostObject::globalMatrix() const {
  HostMatrix global = local_;
  const HostObject* object = this;
  for (;;) {
    // Through the parent; from a cache root, through the generator that made the cache.
    const HostObject* outer = object->parent_ ? object->parent_ : object->cacheParent_;
    if (!outer) return global;
    global = outer->local_ * global;
    object = outer;
  }
}

Vec3 HostObject::rotation() const { return matrixToHpb(local_); }

void HostObject::setRenderMode(RenderMode mode) {
  renderMode_ = mode;
  raiseDirty(dirtyData);
}

void HostObject::setBit(uint32_t bit, bool on) {
  bits_ = on ? (bits_ | bit) : (bits_ & ~bit);
  raiseDirty(dirtyData);
}

HostTag* HostObject::findTag(int32_t type) const {
  for (const auto& tag : tags_) {
    if (tag->isOfType(type)) return tag.get();
  }
  return nullptr;
}

void HostObject::removeTag(HostTag* tag) {
  const auto found = std::find_if(tags_.begin(), tags_.end(), [&](const auto& held) { return held.get() == tag; });
  if (found == tags_.end()) return;
  tags_.erase(found);
  raiseDirty(dirtyData);
}

const Vec3* HostObject::points() const {
  const auto* tag = dynamic_cast<const PointTag*>(findTag(tagPoints));
  return tag ? tag->points.data() : nullptr;
}

int32_t HostObject::pointCount() const {
  const auto* tag = dynamic_cast<const PointTag*>(findTag(tagPoints));
  return tag ? static_cast<int32_t>(tag->points.size()) : 0;
}

const Polygon4* HostObject::polygons() const {
  const auto* tag = dynamic_cast<const PolygonTag*>(findTag(tagPolygons));
  return tag ? tag->polygons.data() : nullptr;
}

int32_t HostObject::polygonCount() const {
  const auto* tag = dynamic_cast<const PolygonTag*>(findTag(tagPolygons));
  return tag ? static_cast<int32_t>(tag->polygons.size()) : 0;
}

}  // namespace cinema
