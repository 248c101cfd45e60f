// A scene holding one filled object of every entity, asset and constraint kind, with instance and
// property infos, as a sender would hand it to a set message (presence bits set up). Shared by
// the scene and message tests.
#pragma once

#include "assets/animation_clip.h"
#include "assets/file_asset.h"
#include "assets/material.h"
#include "assets/word_data_asset.h"
#include "constraints/basic_constraints.h"
#include "constraints/parent_constraint.h"
#include "entities/camera.h"
#include "entities/curve.h"
#include "entities/instance_info.h"
#include "entities/light.h"
#include "entities/points.h"
#include "entities/transform.h"
#include "memory/object_pool.h"
#include "mesh/mesh.h"
#include "mesh/property_info.h"
#include "scene/scene.h"

#include <cstring>
#include <memory>
#include <string>

namespace zv::test {

// Copies by length rather than up to a zero byte, so the data may hold zeros and gets no
// terminator.
inline void fillBytes(mu::AlignedArray<char>& bytes, const std::string& text) {
  bytes.assign(text.data(), text.size());
}

// Fills the fields that the entity kinds share; T needs just these members. Callers pass a
// different id for each kind, 1 to 6 in the order fullScene lists them.
template <class T>
void fillTransform(T& t, std::int32_t id, const char* path) {
  t.id = id;
  t.path = path;
  t.position = {1.0f, 2.0f, 3.0f};
  t.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
  t.scale = {1.0f, 1.0f, 2.0f};
  t.visibility = 0xFFFFFFF8u;
  t.referencePath = "/Ref";
  ms::MaterialProperty property;
  property.name = "color";
  property.setVector(0.5f, 0.25f, 1.0f);
  t.properties.push_back(property);
  // Acts on the element inside the vector, because that copy stays with the entity while the local
  // property ends with this function.
  t.properties.back().makeOwned();
}

// A unit square of four points cut into two triangles, (0, 1, 2) and (0, 2, 3). The array sizes
// depend on each other: counts 3 + 3 match the six indices, material_ids has one entry per
// triangle, normals and m_uv[0] one per index, and the bone weights and blend shape points one per
// point. A change to the shape has to be carried through all of these.
inline std::shared_ptr<ms::Mesh> sampleMesh() {
  auto mesh = ms::Mesh::create();
  fillTransform(*mesh, 4, "/Mesh");
  const mu::float3 points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  mesh->points.assign(points, 4);
  const std::int32_t indices[] = {0, 1, 2, 0, 2, 3};
  mesh->indices.assign(indices, 6);
  const std::int32_t counts[] = {3, 3};
  mesh->counts.assign(counts, 2);
  const std::int32_t materials[] = {0, 1};
  mesh->material_ids.assign(materials, 2);
  for (int i = 0; i < 6; ++i) mesh->normals.push_back({0, 0, 1});
  for (int i = 0; i < 6; ++i) mesh->m_uv[0].push_back({0.5f * i, 1.0f});
  mesh->root_bone_path = "/Root";
  auto bone = ms::BoneData::create();
  bone->path = "/Root/Bone";
  for (int i = 0; i < 4; ++i) bone->weights.push_back(0.25f * i);
  mesh->bones.push_back(bone);
  auto shape = ms::BlendShapeData::create();
  shape->name = "smile";
  shape->weight = 0.5f;
  auto frame = ms::BlendShapeFrameData::create();
  frame->weight = 1.0f;
  for (int i = 0; i < 4; ++i) frame->points.push_back({0, 0, 0.1f * i});
  shape->frames.push_back(frame);
  mesh->blend_shapes.push_back(shape);
  mesh->submeshes.push_back({6, 0, 2, 0});
  return mesh;
}

// Keep the three arrays at the same length, here two entries each, when points are added.
inline std::shared_ptr<ms::Points> samplePoints() {
  auto points = ms::Points::create();
  fillTransform(*points, 5, "/Points");
  points->points.push_back({1, 2, 3});
  points->points.push_back({4, 5, 6});
  points->colors.push_back({1, 0, 0, 1});
  points->colors.push_back({0, 1, 0, 1});
  points->ids.push_back(10);
  points->ids.push_back(11);
  return points;
}

// positions1 has two entries while positions2 and positions3 have one each, so taking positions1
// for either of the others changes the count.
inline std::shared_ptr<ms::Curve> sampleCurve() {
  auto curve = ms::Curve::create();
  fillTransform(*curve, 6, "/Curve");
  auto spline = ms::CurveSpline::create();
  spline->positions1.push_back({0, 0, 0});
  spline->positions1.push_back({1, 1, 1});
  spline->positions2.push_back({2, 2, 2});
  spline->positions3.push_back({3, 3, 3});
  spline->splineMode = 2;
  curve->splines.push_back(spline);
  return curve;
}

// The values 1, 35, 36 and 24 all differ, so swapped fields can be told apart. Fields not set here
// keep what create() gives them.
inline std::shared_ptr<ms::Camera> sampleCamera() {
  auto camera = ms::Camera::create();
  fillTransform(*camera, 2, "/Camera");
  camera->cameraMode = 1;
  camera->cameraScalar1 = 35.0f;
  camera->cameraPair1 = {36.0f, 24.0f};
  return camera;
}

inline std::shared_ptr<ms::Light> sampleLight() {
  auto light = ms::Light::create();
  fillTransform(*light, 3, "/Light");
  light->lightCode1 = 2;
  light->lightFloat4 = {1.0f, 0.9f, 0.8f, 1.0f};
  light->lightScalar1 = 1000.0f;
  return light;
}

// Returned as the base type so that fullScene can list the asset kinds together. The data is 13
// bytes long, not a multiple of four, unlike the eight bytes in the small golden scene.
inline std::shared_ptr<ms::Asset> sampleFileAsset() {
  auto file = ms::acquire<ms::FileAsset>();
  file->name = "file.bin";
  file->id = 1;
  fillBytes(file->data, "0123456789abc");
  return file;
}

inline std::shared_ptr<ms::Asset> sampleClip() {
  auto clip = ms::acquire<ms::AnimationClip>();
  clip->name = "clip";
  clip->id = 2;
  clip->frameRate = 24.0f;
  auto animation = std::make_shared<ms::Animation>();
  animation->entityType = 1;
  // The same path that sampleCamera uses, so the clip refers to an entity that fullScene really
  // holds.
  animation->path = "/Camera";
  auto curve = std::make_shared<ms::AnimationCurve>();
  curve->name = "Transform.position";
  // The field is a plain 32-bit integer, so the scoped enum needs an explicit cast.
  curve->dataType = static_cast<std::int32_t>(ms::AnimationCurve::DataType::Float3);
  curve->dataFlags = ms::AnimationCurve::kLengthValues;
  fillBytes(curve->data, std::string(32, '\x01'));
  animation->curves.push_back(curve);
  clip->animations.push_back(animation);
  return clip;
}

inline std::shared_ptr<ms::Asset> sampleTexture() {
  auto texture = ms::acquire<ms::Texture>();
  texture->name = "wood.png";
  texture->id = 3;
  texture->params = {512, 256, 1, 0};
  fillBytes(texture->data, "PNG-bytes");
  return texture;
}

inline std::shared_ptr<ms::Asset> sampleMaterial() {
  auto material = ms::Material::create();
  material->name = "Red";
  material->id = 4;
  // Differs from the id 4, so a reader that swaps the two can be caught.
  material->index = 7;
  material->label = "red paint";
  ms::MaterialProperty color;
  color.name = "diffuse_color";
  color.setVector(1.0f, 0.0f, 0.0f);
  material->setProperty(std::move(color));
  material->toggles.push_back({"double_sided", 1});
  return material;
}

inline std::shared_ptr<ms::Asset> sampleAudio() {
  auto audio = ms::acquire<ms::Audio>();
  audio->name = "beep.wav";
  audio->id = 5;
  audio->params = {44100, 2, 16};
  fillBytes(audio->data, "RIFF....WAVE");
  return audio;
}

// Serves the kinds that are filled with no more than a path and sources: aim, position, rotation
// and scale. The parent constraint also gets records and has its own function.
template <class Kind>
std::shared_ptr<ms::Constraint> sampleConstraint(const char* path) {
  auto constraint = ms::acquire<Kind>();
  constraint->path = path;
  constraint->sources = {"/Target", "/Other"};
  return constraint;
}

inline std::shared_ptr<ms::Constraint> sampleParentConstraint() {
  auto constraint = ms::acquire<ms::ParentConstraint>();
  constraint->path = "/Child";
  constraint->sources = {"/Parent"};
  // The empty braces zero the record before the loop sets words 0 to 6 to 0x10 through 0x16. The
  // record is added twice for a single source, so the two counts differ, 2 against 1.
  ms::ParentRecord record{};
  for (std::uint32_t i = 0; i < 7; ++i) record.words[i] = 0x10 + i;
  constraint->parentRecords.push_back(record);
  constraint->parentRecords.push_back(record);
  return constraint;
}

// Every kind once, entities with their presence bits set up.
inline ms::ScenePtr fullScene() {
  // The factory tests walk these lists, so a kind left out here goes untested there. The scene's
  // own flags need no setting by hand: writing derives the list bits from which lists are filled.
  auto scene = ms::Scene::create();
  scene->settings = {3, 0.01f};
  scene->assets = {sampleFileAsset(), sampleClip(), sampleTexture(), sampleMaterial(),
                   sampleAudio()};
  auto transform = ms::Transform::create();
  fillTransform(*transform, 1, "/Transform");
  scene->entities = {transform,     sampleCamera(), sampleLight(),
                     sampleMesh(),  samplePoints(), sampleCurve()};
  scene->constraints = {sampleConstraint<ms::AimConstraint>("/Aim"), sampleParentConstraint(),
                        sampleConstraint<ms::PositionConstraint>("/Pos"),
                        sampleConstraint<ms::RotationConstraint>("/Rot"),
                        sampleConstraint<ms::ScaleConstraint>("/Scale")};
  auto info = ms::InstanceInfo::create();
  info->path = "/Mesh";
  info->parentPath = "/Group";
  mu::float4x4 m{};
  // Sixteen different values, 0 to 15, make a transposed or shifted matrix visible.
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
  info->matrices.push_back(m);
  scene->instanceInfos = {info};
  auto property = ms::PropertyInfo::create();
  property->name = "DCC_CONFIG";
  property->source_kind = 1;
  const std::string json = R"({"unit":"cm"})";
  property->setString(json.data(), json.size());
  scene->propertyInfos = {property};
  auto extra = sampleMesh();
  // A second, separate mesh with the same content: it keeps id 4 and differs from the first in its
  // path.
  extra->path = "/Extra";
  scene->extraEntities = {extra};
  // Runs last, because the presence bits describe what the entities hold; a field filled after
  // this point would not be reflected in them.
  for (auto& e : scene->entities) e->setupDataFlags();
  for (auto& e : scene->extraEntities) e->setupDataFlags();
  return scene;
}

}  // namespace zv::test
