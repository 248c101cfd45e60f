// `ms::Scene`: one batch of scene data as it travels in a set message: the sender's settings and
// six lists of pooled objects. Wire form (framing as in wire/serialization.h):
//
//   uint64 hash      Scene::hash() at the time of writing; a reader recomputes and compares it
//   uint32 flags     bit 0 settings (always), 1 assets, 2 entities, 3 constraints,
//                    4 instanceInfos, 5 propertyInfos, 6 extraEntities; bits 7-31 as held
//   then, for the bits in the order 0, 1, 2, 3, 4, 6, 5 (the second entity list comes before
//   the property infos):
//     bit 0  int32 coordinateSystem, float scaleFactor
//     bit 1  asset list        (each record led by its int32 asset type)
//     bit 2  entity list       (each record led by its int32 entity type)
//     bit 3  constraint list   (each record led by its int32 constraint type)
//     bit 4  instance-info list
//     bit 6  entity list       (extraEntities)
//     bit 5  property-info list
//
// Worked example: the empty scene is 20 bytes,
//   00 00 00 00 00 00 00 00  01 00 00 00  00 00 00 00  00 00 80 3F
//   (hash 0, flags 0x01, coordinate system 0, scale 1.0); one extra entity and one property info
//   give flags 0x61 and the entity list is written before the property infos.
//
// The hash is the wrapping sum of every asset's `hash` and of the `sampleChecksum` of every
// entity in both entity lists; constraints, instance infos, property infos, settings and flags
// do not enter it. It is a consistency check, not an integrity check.
//
// Scenes are pooled (memory/object_pool.h): `create` hands out a cleared scene whose release
// clears it again, returning every object it held to its own pool. A scene is used by one thread
// at a time.
#pragma once

#include "assets/asset.h"
#include "constraints/constraint.h"
#include "entities/entity.h"
#include "entities/instance_info.h"
#include "mesh/property_info.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

namespace ms {

// The coordinate convention and unit of the data; also read by the unit and axis converters.
struct SceneSettings {
  enum CoordinateBits : std::int32_t { kFlipX = 1, kZUp = 2 };

  std::int32_t coordinateSystem = 0;  // bit 0: handedness flipped (X mirrored); bit 1: Z up
  float scaleFactor = 1.0f;           // what lengths carry relative to the receiver's unit

  bool operator==(const SceneSettings&) const = default;
};

class Scene;
using ScenePtr = std::shared_ptr<Scene>;

class Scene {
 public:
  // Bits of `flags`.
  static constexpr std::uint32_t kHasSettings = 0x01;
  static constexpr std::uint32_t kHasAssets = 0x02;
  static constexpr std::uint32_t kHasEntities = 0x04;
  static constexpr std::uint32_t kHasConstraints = 0x08;
  static constexpr std::uint32_t kHasInstanceInfos = 0x10;
  static constexpr std::uint32_t kHasPropertyInfos = 0x20;
  static constexpr std::uint32_t kHasExtraEntities = 0x40;
  static constexpr std::uint32_t kKnownBits = 0x7F;  // the writer recomputes these

  // An empty scene from the pool: flags 0, default settings, every list empty.
  static ScenePtr create();
  // A scene read from `in`. On failure the half-read scene goes back to the pool and the error
  // (mu::ReadError) propagates. Arrays read from a mu::MemoryStream borrow its buffer: keep the
  // buffer (`MemoryStream::buffer()`) while the scene is used, or detach the objects first.
  static ScenePtr read(std::istream& in);

  // Recomputes bits 0 to 6 of `flags` (7 to 31 stay), then writes the hash, the flags and the
  // fields. Throws std::invalid_argument, before writing anything, if a list holds an empty entry.
  void serialize(std::ostream& out);
  // Reads a scene into this object and checks its hash: mu::ReadError with the text
  // "[SceneSync] scene hash doesn't match" when it differs. A list whose bit is clear is left as
  // it was; an unknown entity, asset or constraint code fails the read (mu::ReadError).
  void deserialize(std::istream& in);

  std::uint64_t hash() const;
  // flags 0, default settings, every list emptied (the objects go back to their pools).
  void clear();

  std::uint32_t flags = 0;
  SceneSettings settings;
  std::vector<std::shared_ptr<Asset>> assets;
  std::vector<std::shared_ptr<Entity>> entities;
  std::vector<std::shared_ptr<Constraint>> constraints;
  std::vector<std::shared_ptr<InstanceInfo>> instanceInfos;
  std::vector<std::shared_ptr<PropertyInfo>> propertyInfos;
  std::vector<std::shared_ptr<Entity>> extraEntities;  // kept apart from `entities`
};

}  // namespace ms
