// The type-code factories of the three polymorphic families: each reads the int32 code that
// leads a record, takes an object of the kind it names from that kind's pool and lets it read the
// rest of the record. They live here, beside the scene that reads the lists, because they need
// every kind's header.
//
//   entities     1 Transform, 2 Camera, 3 Light, 4 Mesh, 5 Points, 6 Curve
//   assets       1 FileAsset, 2 AnimationClip, 3 Texture, 4 Material, 5 Audio
//   constraints  1 Aim, 2 Parent, 3 Position, 4 Rotation, 5 Scale
//
// Any other code (0 included) throws mu::ReadError with the family's text, having read only the
// four bytes of the code. For constraints this is a choice: an empty result would leave the
// record's bytes unread, and every field after it would be read from the wrong place.
#include "assets/animation_clip.h"
#include "assets/asset.h"
#include "assets/file_asset.h"
#include "assets/material.h"
#include "assets/word_data_asset.h"
#include "constraints/basic_constraints.h"
#include "constraints/constraint.h"
#include "constraints/parent_constraint.h"
#include "entities/camera.h"
#include "entities/curve.h"
#include "entities/entity.h"
#include "entities/light.h"
#include "entities/points.h"
#include "entities/transform.h"
#include "memory/object_pool.h"
#include "mesh/mesh.h"
#include "wire/serialization.h"

namespace ms {
namespace {

// Reads the rest of the record into a fresh `Kind` from its pool. If the read fails, the object
// goes back to its pool on the way out.
template <class Base, class Kind>
std::shared_ptr<Base> readAs(std::istream& in) {
  std::shared_ptr<Kind> object = acquire<Kind>();
  object->deserialize(in);
  return object;
}

std::int32_t readTypeCode(std::istream& in) {
  std::int32_t code = 0;
  read(in, code);
  return code;
}

}  // namespace

EntityPtr Entity::create(std::istream& in) {
  switch (static_cast<EntityType>(readTypeCode(in))) {
    case EntityType::Transform: return readAs<Entity, Transform>(in);
    case EntityType::Camera: return readAs<Entity, Camera>(in);
    case EntityType::Light: return readAs<Entity, Light>(in);
    case EntityType::Mesh: return readAs<Entity, Mesh>(in);
    case EntityType::Points: return readAs<Entity, Points>(in);
    case EntityType::Curve: return readAs<Entity, Curve>(in);
    case EntityType::Entity: break;  // a plain entity is never read back
  }
  throw mu::ReadError("Entity::create() failed");
}

std::shared_ptr<Asset> Asset::create(std::istream& in) {
  switch (static_cast<AssetType>(readTypeCode(in))) {
    case AssetType::File: return readAs<Asset, FileAsset>(in);
    case AssetType::Animation: return readAs<Asset, AnimationClip>(in);
    case AssetType::Texture: return readAs<Asset, Texture>(in);
    case AssetType::Material: return readAs<Asset, Material>(in);
    case AssetType::Audio: return readAs<Asset, Audio>(in);
    case AssetType::Unknown: break;
  }
  throw mu::ReadError("Asset::create() failed");
}

std::shared_ptr<Constraint> Constraint::create(std::istream& in) {
  switch (static_cast<ConstraintType>(readTypeCode(in))) {
    case ConstraintType::Aim: return readAs<Constraint, AimConstraint>(in);
    case ConstraintType::Parent: return readAs<Constraint, ParentConstraint>(in);
    case ConstraintType::Position: return readAs<Constraint, PositionConstraint>(in);
    case ConstraintType::Rotation: return readAs<Constraint, RotationConstraint>(in);
    case ConstraintType::Scale: return readAs<Constraint, ScaleConstraint>(in);
    case ConstraintType::Unknown: break;
  }
  throw mu::ReadError("Constraint::create() failed");
}

}  // namespace ms
