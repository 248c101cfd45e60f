// The unit and axis converters: the lists makeConverters builds, each converter's rewrites on
// hand-picked values, and a refined mesh converted there and back for every coordinate system.
#include "geometry/entity_converter.h"

#include "../memory/debug_capture.h"
#include "../mesh/soup_mesh.h"
#include "wire/memory_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mu::float3;
using mu::float4;
using zv::test::DebugCapture;

constexpr float kS = 0.70710677f;

// The list as names: "scale 0.01", "flipX", "flipYZ", "rotateX".
std::vector<std::string> describe(const ms::ConverterList& list) {
  std::vector<std::string> names;
  for (const auto& c : list) {
    if (auto* s = dynamic_cast<ms::ScaleConverter*>(c.get())) {
      std::ostringstream text;
      text << "scale " << s->scaleFactor;
      names.push_back(text.str());
    } else if (dynamic_cast<ms::FlipX_HandednessCorrector*>(c.get())) {
      names.push_back("flipX");
    } else if (dynamic_cast<ms::FlipYZ_ZUpCorrector*>(c.get())) {
      names.push_back("flipYZ");
    } else if (dynamic_cast<ms::RotateX_ZUpCorrector*>(c.get())) {
      names.push_back("rotateX");
    }
  }
  return names;
}

ms::ConverterList make(std::int32_t system, float scale, std::int32_t zUp, bool inverse) {
  ms::ImportSettings import;
  import.zUpCorrection = zUp;
  return ms::makeConverters(import, ms::SceneSettings{system, scale}, inverse);
}

TEST(MakeConverters, ListFollowsTheConventionPair) {
  using Names = std::vector<std::string>;
  const std::string y = "flipYZ", r = "rotateX";
  struct Case {
    std::int32_t system;
    float scale;
    std::int32_t zUp;
    bool inverse;
    Names expected;
  };
  const std::vector<Case> cases{
      {0, 1, 0, false, {}},
      {0, 100, 0, false, {"scale 0.01"}},
      {0, 100, 0, true, {"scale 100"}},
      {1, 1, 0, false, {"flipX"}},
      {3, 1, 0, false, {"flipX", y}},
      {3, 1, 0, true, {"flipX", y, y, y}},
      {2, 1, 1, false, {r}},
      {2, 1, 1, true, {r, r, r, r, r, r, r}},
      {2, 10, 5, false, {"scale 0.1"}},
      {4, 1, 0, false, {}},
      {7, 1, 1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.system << " " << c.scale << " " << c.zUp << " " << c.inverse);
    EXPECT_EQ(describe(make(c.system, c.scale, c.zUp, c.inverse)), c.expected);
  }
}

TEST(MakeConverters, UnusableScaleKeepsThePreviousListWithAWarning) {
  const ms::ConverterList previous = make(1, 2, 0, false);
  for (const float scale : {0.0f, -2.0f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), 1e-39f}) {
    SCOPED_TRACE(scale);
    for (const bool inverse : {false, true}) {
      DebugCapture capture;
      const ms::ConverterList list =
          ms::makeConverters({}, ms::SceneSettings{0, scale}, inverse, previous);
      const bool refused =
          !(scale > 0 && std::isfinite(scale)) || !inverse;  // 1e-39 has no finite inverse
      ASSERT_EQ(list == previous, refused);
      if (!refused) continue;
      ASSERT_EQ(capture.texts().size(), 1u);
      EXPECT_EQ(capture.texts()[0].rfind("SceneSync warning: makeConverters(): scale factor ", 0),
                0u);
    }
  }
}

std::shared_ptr<ms::Transform> transformAt(const char* path, float3 position) {
  auto t = ms::Transform::create();
  t->path = path;
  t->position = position;
  t->rotation = {0, 0, 0, 1};
  t->scale = {2, 3, 4};
  return t;
}

void expectVec(const float3& v, const float3& e) {
  EXPECT_FLOAT_EQ(v.x, e.x);
  EXPECT_FLOAT_EQ(v.y, e.y);
  EXPECT_FLOAT_EQ(v.z, e.z);
}
void expectQuat(const float4& q, const float4& e) {
  EXPECT_FLOAT_EQ(q.x, e.x);
  EXPECT_FLOAT_EQ(q.y, e.y);
  EXPECT_FLOAT_EQ(q.z, e.z);
  EXPECT_FLOAT_EQ(q.w, e.w);
}

TEST(Converters, TransformRewrites) {
  struct Case {
    const char* name;
    ms::EntityConverterPtr converter;
    const char* path;
    float3 position, scale;
    float4 rotation;
  };
  const std::vector<Case> cases{
      {"flipYZ", ms::makeFlipYZCorrector(), "/A/B", {1, 3, -2}, {2, 4, 3}, {0, 0, 0, 1}},
      {"flipX", ms::makeFlipXCorrector(), "/A", {-1, 2, 3}, {2, 3, 4}, {0, -0.0f, -0.0f, 1}},
      {"rotateX root", ms::makeRotateXCorrector(), "/Root", {1, 3, -2}, {2, 4, 3}, {-kS, 0, 0, kS}},
      {"rotateX child",
       ms::makeRotateXCorrector(),
       "/Root/Child",
       {1, 2, 3},
       {2, 3, 4},
       {0, 0, 0, 1}},
      {"scale", ms::makeScaleConverter(10), "/A", {10, 20, 30}, {2, 3, 4}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = transformAt(c.path, {1, 2, 3});
    c.converter->convertEntity(*t);
    expectVec(t->position, c.position);
    expectVec(t->scale, c.scale);
    expectQuat(t->rotation, c.rotation);
  }
}

TEST(Converters, FlipYZTurnsCamerasAndLightsButNotMeshes) {
  auto camera = ms::Camera::create();
  auto light = ms::Light::create();
  auto mesh = ms::Mesh::create();
  for (ms::Transform* t :
       std::initializer_list<ms::Transform*>{camera.get(), light.get(), mesh.get()}) {
    t->rotation = {0, 0, 0, 1};
    ms::makeFlipYZCorrector()->convertEntity(*t);
  }
  expectQuat(camera->rotation, {-kS, 0, 0, kS});
  expectQuat(light->rotation, {-kS, 0, 0, kS});
  expectQuat(mesh->rotation, {0, 0, 0, 1});
}

TEST(Converters, CameraMatricesAndLengths) {
  auto camera = ms::Camera::create();
  for (int i = 0; i < 16; ++i) camera->cameraMatrix1[i] = float(i + 1);
  camera->cameraScalar2 = 2;
  ms::makeScaleConverter(10)->convertEntity(*camera);
  EXPECT_EQ(camera->cameraScalar2, 20.0f);
  EXPECT_EQ(camera->cameraMatrix1[11], 12.0f);
  EXPECT_EQ(camera->cameraMatrix1[12], 130.0f);
  ms::makeFlipXCorrector()->convertEntity(*camera);
  EXPECT_EQ(camera->cameraMatrix1[1], -2.0f);
  EXPECT_EQ(camera->cameraMatrix1[8], -9.0f);
  EXPECT_EQ(camera->cameraMatrix1[12], -130.0f);
  EXPECT_EQ(camera->cameraMatrix1[5], 6.0f);
  ms::makeFlipYZCorrector()->convertEntity(*camera);
  // Rows (m0, m2, -m1, m3), (m8, m10, -m9, m11), (-m4, -m6, m5, -m7), (m12, m14, -m13, m15).
  const float expected[16] = {1, -3, 2, -4, -9, 11, -10, 12, 5, -7, 6, -8, -130, 150, -140, 16};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(camera->cameraMatrix1[i], expected[i]) << i;
}

constexpr float kTime = 7.5f;

// One key: the time field, then the value.
std::shared_ptr<ms::AnimationCurve> curve(const char* name, ms::AnimationCurve::DataType type,
                                          std::uint32_t flags, std::vector<float> values) {
  values.insert(values.begin(), kTime);
  auto c = std::make_shared<ms::AnimationCurve>();
  c->name = name;
  c->dataType = static_cast<std::int32_t>(type);
  c->dataFlags = flags;
  c->data.assign(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
  return c;
}

// The value of the curve's one key; its time must not have changed.
std::vector<float> keyValue(const ms::AnimationCurve& c) {
  std::vector<float> v(c.data.size() / sizeof(float));
  std::memcpy(v.data(), c.data.cdata(), c.data.size());
  EXPECT_EQ(v[0], kTime);
  return {v.begin() + 1, v.end()};
}

TEST(Converters, AnimationCurvesFollowTheirFlags) {
  using T = ms::AnimationCurve::DataType;
  struct Case {
    const char* name;
    ms::EntityConverterPtr converter;
    std::int32_t entityType;
    const char* path;
    T type;
    std::uint32_t flags;
    std::vector<float> expected;
  };
  const std::vector<float> q{0.1f, 0.2f, 0.3f, 0.9f};
  // (0.1, 0.3, -0.2, 0.9) ⊗ r written out.
  const std::vector<float> qr{kS * (0.1f - 0.9f), kS * (0.3f + 0.2f), kS * (0.3f - 0.2f),
                              kS * (0.9f + 0.1f)};
  const std::vector<Case> cases{
      {"flipYZ quaternion of a mesh",
       ms::makeFlipYZCorrector(),
       1,
       "/A",
       T::Quaternion,
       2,
       {0.1f, 0.3f, -0.2f, 0.9f}},
      {"flipYZ quaternion of a camera", ms::makeFlipYZCorrector(), 2, "/A", T::Quaternion, 2, qr},
      {"flipYZ quaternion without axis flag", ms::makeFlipYZCorrector(), 2, "/A", T::Quaternion, 1,
       q},
      {"rotateX quaternion",
       ms::makeRotateXCorrector(),
       1,
       "/A",
       T::Quaternion,
       2,
       {kS * (0.1f - 0.9f), kS * (0.2f + 0.3f), kS * (0.3f - 0.2f), kS * (0.9f + 0.1f)}},
      {"rotateX below the root", ms::makeRotateXCorrector(), 1, "/A/B", T::Quaternion, 2, q},
      {"flipX quaternion",
       ms::makeFlipXCorrector(),
       1,
       "/A",
       T::Quaternion,
       2,
       {0.1f, -0.2f, -0.3f, 0.9f}},
      {"flipX magnitudes", ms::makeFlipXCorrector(), 1, "/A", T::Float3, 6, {0.1f, 0.2f, 0.3f}},
      {"flipYZ magnitudes", ms::makeFlipYZCorrector(), 1, "/A", T::Float3, 6, {0.1f, 0.3f, 0.2f}},
      {"rotateX magnitudes", ms::makeRotateXCorrector(), 1, "/A", T::Float3, 6, {0.1f, 0.3f, 0.2f}},
      {"flipYZ directions",
       ms::makeFlipYZCorrector(),
       1,
       "/A",
       T::Float4,
       2,
       {0.1f, 0.3f, -0.2f, 0.9f}},
      {"scale lengths", ms::makeScaleConverter(10), 1, "/A", T::Float3, 1, {1, 2, 3}},
      {"flipYZ lengths", ms::makeFlipYZCorrector(), 1, "/A", T::Float3, 1, {0.1f, 0.2f, 0.3f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> input = c.type == T::Float3 ? std::vector<float>{0.1f, 0.2f, 0.3f} : q;
    ms::AnimationClip clip;
    auto animation = std::make_shared<ms::Animation>();
    animation->entityType = c.entityType;
    animation->path = c.path;
    animation->curves.push_back(curve("Transform.rotation", c.type, c.flags, input));
    clip.animations.push_back(animation);
    c.converter->convertClip(clip);
    const std::vector<float> got = keyValue(*animation->curves[0]);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << i;
  }
}

// One value in every array a converter may touch; bone translation (10, 20, 30).
std::shared_ptr<ms::Mesh> oneOfEach() {
  auto mesh = ms::Mesh::create();
  mesh->path = "/M";
  zv::test::setArray<float3>(mesh->points, {{1, 2, 3}});
  zv::test::setArray<float3>(mesh->normals, {{4, 5, 6}});
  zv::test::setArray<float4>(mesh->tangents, {{1, 2, 3, -1}});
  zv::test::setArray<float3>(mesh->velocities, {{7, 8, 9}});
  auto bone = ms::BoneData::create();
  bone->bind_pose[12] = 10;
  bone->bind_pose[13] = 20;
  bone->bind_pose[14] = 30;
  mesh->bones.push_back(bone);
  auto shape = ms::BlendShapeData::create();
  auto frame = ms::BlendShapeFrameData::create();
  zv::test::setArray<float3>(frame->points, {{1, 2, 3}});
  zv::test::setArray<float3>(frame->normals, {{4, 5, 6}});
  shape->frames.push_back(frame);
  mesh->blend_shapes.push_back(shape);
  return mesh;
}

TEST(Converters, MeshArrayRewrites) {
  struct Case {
    const char* name;
    ms::EntityConverterPtr converter;
    float3 point, normal;
    float4 tangent;
    float3 velocity, boneTranslation, framePoint, frameNormal;
  };
  const std::vector<Case> cases{
      {"scale", ms::makeScaleConverter(10), {10, 20, 30}, {4, 5, 6}, {1, 2, 3, -1}, {7, 8, 9},
       {100, 200, 300}, {10, 20, 30}, {4, 5, 6}},
      {"flipX", ms::makeFlipXCorrector(), {-1, 2, 3}, {-4, 5, 6}, {-1, 2, 3, -1}, {-7, 8, 9},
       {-10, 20, 30}, {-1, 2, 3}, {-4, 5, 6}},
      {"flipYZ", ms::makeFlipYZCorrector(), {1, 3, -2}, {4, 6, -5}, {1, 3, -2, -1}, {7, 9, -8},
       {10, 30, -20}, {1, 3, -2}, {4, 6, -5}},
      {"rotateX", ms::makeRotateXCorrector(), {1, 2, 3}, {4, 5, 6}, {1, 2, 3, -1}, {7, 8, 9},
       {10, 20, 30}, {1, 2, 3}, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = oneOfEach();
    c.converter->convertEntity(*mesh);
    expectVec(mesh->points[0], c.point);
    expectVec(mesh->normals[0], c.normal);
    expectQuat(mesh->tangents[0], c.tangent);
    expectVec(mesh->velocities[0], c.velocity);
    const mu::float4x4& pose = mesh->bones[0]->bind_pose;
    expectVec({pose[12], pose[13], pose[14]}, c.boneTranslation);
    const auto& frame = mesh->blend_shapes[0]->frames[0];
    expectVec(frame->points[0], c.framePoint);
    expectVec(frame->normals[0], c.frameNormal);
  }
}

// The soup mesh refined the way the adapter asks, mirrored and double-sided, with a rotation.
std::shared_ptr<ms::Mesh> refinedSoup() {
  auto mesh = zv::test::soupMesh();
  mesh->refine_settings.flags = (1u << 12) | (1u << 13) | (1u << 20);
  mesh->refine();
  mesh->position = {1, 2, 3};
  mesh->rotation = {0.1f, 0.2f, 0.3f, 0.927362f};
  return mesh;
}

void convert(const ms::ConverterList& list, ms::Entity& entity) {
  for (const auto& c : list) c->convertEntity(entity);
}

template <class T>
void expectNearArrays(const mu::AlignedArray<T>& a, const mu::AlignedArray<T>& b) {
  ASSERT_EQ(a.size(), b.size());
  const float* x = reinterpret_cast<const float*>(a.cdata());
  const float* y = reinterpret_cast<const float*>(b.cdata());
  for (std::size_t i = 0; i < a.size() * sizeof(T) / sizeof(float); ++i)
    EXPECT_NEAR(x[i], y[i], 1e-5f) << i;
}

TEST(Converters, RefinedMeshComesBackThroughTheInverseList) {
  const auto reference = refinedSoup();
  ASSERT_EQ(reference->tangents.size(), reference->points.size());
  for (const std::int32_t system : {0, 1, 2, 3}) {
    for (const std::int32_t zUp : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "system " << system << " zUp " << zUp);
      auto mesh = refinedSoup();
      const ms::ConverterList forward = make(system, 10, zUp, false);
      convert(forward, *mesh);
      EXPECT_NE(mesh->points[1].x, reference->points[1].x);  // scaled at least
      convert(make(system, 10, zUp, true), *mesh);
      expectNearArrays(mesh->points, reference->points);
      expectNearArrays(mesh->normals, reference->normals);
      expectNearArrays(mesh->tangents, reference->tangents);
      expectVec(mesh->position, reference->position);
      const float4 q = mesh->rotation, e = reference->rotation;
      EXPECT_NEAR(q.x, e.x, 1e-6f);
      EXPECT_NEAR(q.y, e.y, 1e-6f);
      EXPECT_NEAR(q.z, e.z, 1e-6f);
      EXPECT_NEAR(q.w, e.w, 1e-6f);
      // And it still travels: written and read back, its arrays are the same bytes.
      mesh->setupDataFlags();
      std::ostringstream out;
      mesh->serialize(out);
      mu::MemoryStream in(out.str());
      const auto back = zv::test::readMesh(in);
      EXPECT_TRUE(zv::test::sameBytes(back->points, mesh->points));
      EXPECT_TRUE(zv::test::sameBytes(back->indices, mesh->indices));
      EXPECT_TRUE(zv::test::sameBytes(back->submeshes, mesh->submeshes));
    }
  }
}

TEST(Converters, MeshReadFromAStreamLeavesTheBufferAlone) {
  auto source = zv::test::soupMesh();
  source->setupDataFlags();
  std::ostringstream out;
  source->serialize(out);
  const std::string bytes = out.str();
  mu::MemoryStream in(bytes);
  auto mesh = zv::test::readMesh(in);
  ASSERT_TRUE(mesh->points.isView());
  const std::string before(in.buffer().get(), in.bufferSize());
  for (const auto& c : make(3, 10, 0, false)) c->convertEntity(*mesh);
  EXPECT_EQ(std::string(in.buffer().get(), in.bufferSize()), before);
  EXPECT_FALSE(mesh->points.isView());
  EXPECT_FLOAT_EQ(mesh->points[1].x, -0.1f);
}

TEST(Converters, EntityWithTooManyElementsIsRefused) {
  auto points = ms::Points::create();
  points->path = "/P";
  const float3 one{1, 1, 1};
  points->points.borrow(&one, 0x80000000ull);  // never read: only its size is looked at
  DebugCapture capture;
  ms::makeScaleConverter(2)->convertEntity(*points);
  EXPECT_EQ(capture.texts(),
            (std::vector<std::string>{"SceneSync warning: EntityConverter: /P holds more than "
                                      "2147483647 elements; not converted\n"}));
  EXPECT_TRUE(points->points.isView());
  points->points.resizeDiscard(0);
}

}  // namespace
