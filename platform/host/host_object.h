// An object of the document's tree: a node with a place in the hierarchy, a local matrix, its
// tags, and what generators make of it (caches).
//
// Hierarchy: parent, first child and next/previous sibling links; the object owns its children
// and its tags. Generators own their cache and deform cache, each one object tree; every object
// inside a cache reports the generator as its cache parent, and the cache's root object has no
// parent. A copy a generator made from another object reports that object as its origin.
//
// The global matrix is composed through the parents, and from a cache root through its
// generator. Changing the matrix raises dirtyMatrix, changing parameters, tags or geometry
// raises dirtyData (callers of the tag data raise it themselves: raiseDirty(dirtyData)).
//
// Thread rules: as for the document that holds the object.
#pragma once

#include <memory>
#include <vector>

#include "host_node.h"
#include "host_tags.h"
#include "host_vector.h"

namespace cinema {

// Object type ids.
inline constexpr int32_t objectPolygon = 5100;
inline constexpr int32_t objectLight = 5102;
inline constexpr int32_t objectCamera = 5103;
inline constexpr int32_t objectNull = 5140;
inline constexpr int32_t objectInstance = 5126;
inline constexpr int32_t objectArray = 5150;
inline constexpr int32_t objectCloner = 1018544;

// Parameters every object has.
inline constexpr int32_t objectEnabled = 906;      // int, 0 = disabled
inline constexpr int32_t instanceLink = 1001;      // link of an instance object

// Information flags and object bits.
inline constexpr uint32_t infoDeformer = 1;
inline constexpr uint32_t bitControlObject = 0x200;

enum class RenderMode : int32_t { On = 0, Off = 1, Undefined = 2 };

class HostObject : public HostNode {
 public:
  explicit HostObject(int32_t type, String name = String(), uint64_t guid = 0);
  ~HostObject() override;

  // Hierarchy.
  HostObject* parent() const { return parent_; }
  HostObject* firstChild() const { return firstChild_; }
  HostObject* next() const { return next_; }
  HostObject* previous() const { return prev_; }
  // Inserts `child` as the last child (or after `after`, one of this object's children).
  HostObject* appendChild(std::unique_ptr<HostObject> child);
  HostObject* insertChildAfter(std::unique_ptr<HostObject> child, HostObject* after);
  // Takes the object out of its parent (or out of the document's top level, see BaseDocument),
  // handing ownership back.
  std::unique_ptr<HostObject> remove();

  // Caches. Setting one replaces (and frees) the earlier one and raises dirtyCache.
  HostObject* cache() const { return cache_.get(); }
  HostObject* deformCache() const { return deformCache_.get(); }
  HostObject* setCache(std::unique_ptr<HostObject> cache);
  HostObject* setDeformCache(std::unique_ptr<HostObject> cache);
  // The generator whose cache holds this object; null for ordinary document objects.
  HostObject* cacheParent() const { return cacheParent_; }
  HostObject* origin() const { return origin_; }
  void setOrigin(HostObject* origin) { origin_ = origin; }

  // Matrices.
  const HostMatrix& localMatrix() const { return local_; }
  void setLocalMatrix(const HostMatrix& local);
  HostMatrix globalMatrix() const;
  // The local rotation (H, P, B) in radians, as the object reports it (host_rotation.h).
  Vec3 rotation() const;

  // Flags.
  RenderMode renderMode() const { return renderMode_; }
  void setRenderMode(RenderMode mode);
  uint32_t info() const { return info_; }
  void setInfo(uint32_t info) { info_ = info; }
  bool hasBit(uint32_t bit) const { return (bits_ & bit) != 0; }
  void setBit(uint32_t bit, bool on);
  // Display-filter categories the object belongs to (1 unless set).
  uint32_t filterCategories() const { return filterCategories_; }
  void setFilterCategories(uint32_t categories) { filterCategories_ = categories; }

  // Tags, in tag order.
  const std::vector<std::unique_ptr<HostTag>>& tags() const { return tags_; }
  HostTag* findTag(int32_t type) const;  // the first tag of that type
  template <typename T>
  T* addTag(std::unique_ptr<T> tag) {
    T* held = tag.get();
    tags_.push_back(std::move(tag));
    raiseDirty(dirtyData);
    return held;
  }
  void removeTag(HostTag* tag);

  // Point and polygon data from the tags 5600/5604; null and 0 when there is no such tag.
  const Vec3* points() const;
  int32_t pointCount() const;
  const Polygon4* polygons() const;
  int32_t polygonCount() const;

 private:
  friend class BaseDocument;
  void adopt(HostObject* child, HostObject* after);
  void markCacheMembers(HostObject* generator);

  HostObject* parent_ = nullptr;
  HostObject* firstChild_ = nullptr;
  HostObject* lastChild_ = nullptr;  // so appending stays constant time
  HostObject* next_ = nullptr;
  HostObject* prev_ = nullptr;
  class BaseDocument* document_ = nullptr;  // set for top-level objects
  std::unique_ptr<HostObject> cache_;
  std::unique_ptr<HostObject> deformCache_;
  HostObject* cacheParent_ = nullptr;
  HostObject* origin_ = nullptr;
  HostMatrix local_;
  RenderMode renderMode_ = RenderMode::Undefined;
  uint32_t info_ = 0;
  uint32_t bits_ = 0;
  uint32_t filterCategories_ = 1;
  std::vector<std::unique_ptr<HostTag>> tags_;
};

// The host's phong normals of `object`: four per polygon, or none when the object has no phong
// tag. Corner normals average the face normals of the polygons around the corner's point that
// lie within the tag's limit angle of the polygon's own normal (always including it).
std::vector<CornerVectors> computePhongNormals(const HostObject& object);

}  // namespace cinema
