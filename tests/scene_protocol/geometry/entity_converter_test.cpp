// The unit and axis converters: the lists makeConverters builds, each converter's rewrites on
// hand-picked values, and a refined mesh converted there and back for every coordinate system.
#include "geometry/entity_converter.h"

#include "../memory/debug_capture.h"
#include "../mesh/soup_mesh.h"
#include "wire/memory_stream.h"

#include <gtest/gtest.h>

#include <array>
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

// Half the square root of two, the sine and cosine of 45 degrees. With it r = (-kS, 0, 0, kS) is
// the quaternion of a -90 degree turn about x, the turn the FlipYZ and RotateX expectations below
// are built on.
constexpr float kS = 0.70710677f;

// The list as names: "scale 0.01", "flipX", "flipYZ", "rotateX".
std::vector<std::string> describe(const ms::ConverterList& list) {
  std::vector<std::string> names;
  // A converter of a type not named here adds no entry, so it would show up only as a name list
  // shorter than the converter list.
  for (const auto& c : list) {
    if (auto* s = dynamic_cast<ms::ScaleConverter*>(c.get())) {
      std::ostringstream text;
      // Default stream formatting rounds to six significant digits, so the float 1 / 100 prints as
      // "0.01" and can be compared as text.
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

// Sets just the up-axis correction; the other import settings keep their defaults. The tests below
// use the same arguments with inverse false and then true to get a list and the list that undoes
// it.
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
  // Systems 1 and 3 get the x mirror; 2 and 3 get an up-axis correction, picked by zUp: 0 gives
  // FlipYZ, 1 gives RotateX, 5 gives neither. The inverse repeats the same converter instead of
  // using an opposite one. FlipYZ maps (x, y, z) to (x, z, -y), so four in a row are the identity
  // and three undo one. RotateX also multiplies the root's quaternion by r, where r^4 is -1 and
  // r^8 is 1, so seven more are needed to get the sign back as well.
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
  // Built for system 1 and scale 2, which no case below uses, so a list made afresh for a case
  // can't be mistaken for this one.
  const ms::ConverterList previous = make(1, 2, 0, false);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Usable as a marker because the factors the other rows expect are positive.
  constexpr float kRefused = -1;  // the previous list comes back
  struct Case {
    float scale;
    bool inverse;
    float applied;
  };
  // The factor is 1 / scale forward and the scale itself for the inverse. With 1e38 both 1e-38 and
  // 1e38 are finite, so both directions are accepted, although 1e-38 is already below the smallest
  // normal float.
  const std::vector<Case> cases{
      {0, false, kRefused},     {0, true, kRefused},      {-2, false, kRefused},
      {-2, true, kRefused},     {inf, false, kRefused},   {inf, true, kRefused},
      {nan, false, kRefused},   {nan, true, kRefused},
      // 1 / 1e-39 overflows to infinity: refused both ways, as the list and its inverse pair up.
      {1e-39f, false, kRefused}, {1e-39f, true, kRefused},
      {1e38f, false, 1e-38f},   {1e38f, true, 1e38f},
      {4, false, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " inverse " << c.inverse);
    // Made anew in each round, so the texts counted below come from this one call.
    DebugCapture capture;
    const ms::ConverterList list =
        ms::makeConverters({}, ms::SceneSettings{0, c.scale}, c.inverse, previous);
    if (c.applied == kRefused) {
      EXPECT_EQ(list, previous);
      ASSERT_EQ(capture.texts().size(), 1u);
      // rfind() with start position 0 can match only at the beginning, which makes this a prefix
      // test; the rest of the message, with the number in it, is left open.
      EXPECT_EQ(capture.texts()[0].rfind("SceneSync warning: makeConverters(): scale factor ", 0),
                0u);
      continue;
    }
    // An accepted scale must be silent and, since system 0 adds no axis converter, must give a
    // list of exactly one element. The previous list is dropped, not appended to.
    EXPECT_TRUE(capture.texts().empty());
    ASSERT_EQ(list.size(), 1u);
    auto* scale = dynamic_cast<ms::ScaleConverter*>(list[0].get());
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(scale->scaleFactor, c.applied);
  }
}

// The three scale components differ, so a swap of y and z is visible, and the identity rotation
// makes a converter's own turn appear as the result.
std::shared_ptr<ms::Transform> transformAt(const char* path, float3 position) {
  auto t = ms::Transform::create();
  t->path = path;
  t->position = position;
  t->rotation = {0, 0, 0, 1};
  t->scale = {2, 3, 4};
  return t;
}

// EXPECT_FLOAT_EQ allows four units in the last place and treats 0 and -0 as equal, so a mirrored
// zero passes whatever its sign.
void expectVec(const float3& v, const float3& e) {
  EXPECT_FLOAT_EQ(v.x, e.x);
  EXPECT_FLOAT_EQ(v.y, e.y);
  EXPECT_FLOAT_EQ(v.z, e.z);
}
// Compares four plain components; tangents and a light's float4 go through it too. It does not
// accept -q for q, though both are the same rotation, so tests where the sign may flip compare by
// themselves.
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
  // FlipYZ rewrites the nested "/A/B" as well, while RotateX changes "/Root" and leaves
  // "/Root/Child" alone: a child inherits the turn from its root, and turning it again would apply
  // it twice. Scale factors are sizes, so they swap y and z without a sign and keep their values
  // under FlipX. The scale converter multiplies the position but not the scale, or the factor
  // would count twice.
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

TEST(Converters, FlipYZTurnsCamerasAndLightsButNotOtherKinds) {
  // q = (0.1, 0.2, 0.3, 0.9) remapped to (0.1, 0.3, -0.2, 0.9); cameras and lights then turn:
  // (x, y, z, w) ⊗ (-s, 0, 0, s) = s (x - w, y - z, y + z, w + x) = s (-0.8, 0.5, 0.1, 1).
  const float4 remapped{0.1f, 0.3f, -0.2f, 0.9f};
  const float4 turned{-0.56568542f, 0.35355339f, 0.070710678f, 0.70710677f};
  struct Case {
    const char* name;
    std::shared_ptr<ms::Transform> entity;
    float4 rotation;
  };
  // The entities are held as Transform pointers and passed as such, so the converter has to find
  // out at run time whether it has a camera or a light before it.
  const std::vector<Case> cases{
      {"camera", ms::Camera::create(), turned}, {"light", ms::Light::create(), turned},
      {"mesh", ms::Mesh::create(), remapped},   {"transform", ms::Transform::create(), remapped},
      {"points", ms::Points::create(), remapped}, {"curve", ms::Curve::create(), remapped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.entity->rotation = {0.1f, 0.2f, 0.3f, 0.9f};
    ms::makeFlipYZCorrector()->convertEntity(*c.entity);
    expectQuat(c.entity->rotation, c.rotation);
  }
  // The identity of a camera turns into r itself.
  auto camera = ms::Camera::create();
  camera->rotation = {0, 0, 0, 1};
  ms::makeFlipYZCorrector()->convertEntity(*camera);
  expectQuat(camera->rotation, {-kS, 0, 0, kS});
}

// Matrix 1 holds 1 ... 16 and matrix 2 holds 17 ... 32; after each converter both are checked.
TEST(Converters, CameraMatricesAndLengths) {
  // The three converters run one after another on the same camera, so each expectation starts from
  // the values the previous step left, and the order of the blocks can't be changed without new
  // numbers.
  auto camera = ms::Camera::create();
  // With 32 different values an element moved to the wrong place can't be mistaken for the right
  // one. All are small whole numbers, exact in a float, which is why the checks can use EXPECT_EQ.
  for (int i = 0; i < 16; ++i) {
    camera->cameraMatrix1[i] = float(i + 1);
    camera->cameraMatrix2[i] = float(i + 17);
  }
  camera->cameraScalar1 = 1;
  camera->cameraScalar2 = 2;
  camera->cameraScalar3 = 3;
  camera->cameraScalar4 = 4;
  camera->cameraPair1 = {5, 6};
  const auto expectMatrices = [&camera](const std::array<float, 16>& m1,
                                        const std::array<float, 16>& m2) {
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(camera->cameraMatrix1[i], m1[i]) << "matrix 1 element " << i;
      EXPECT_EQ(camera->cameraMatrix2[i], m2[i]) << "matrix 2 element " << i;
    }
  };

  // Scalars 2 and 3 are lengths and grow tenfold; scalars 1 and 4 and the pair stay. In the
  // matrices only elements 12, 13 and 14, the translation, are multiplied: 13, 14, 15 become 130,
  // 140, 150.
  ms::makeScaleConverter(10)->convertEntity(*camera);
  EXPECT_EQ(camera->cameraScalar1, 1.0f);
  EXPECT_EQ(camera->cameraScalar2, 20.0f);
  EXPECT_EQ(camera->cameraScalar3, 30.0f);
  EXPECT_EQ(camera->cameraScalar4, 4.0f);
  EXPECT_EQ(camera->cameraPair1.x, 5.0f);
  EXPECT_EQ(camera->cameraPair1.y, 6.0f);
  expectMatrices({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 130, 140, 150, 16},
                 {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 290, 300, 310, 32});

  // Elements 1, 2, 3, 4, 8 and 12 change sign.
  ms::makeFlipXCorrector()->convertEntity(*camera);
  expectMatrices({1, -2, -3, -4, -5, 6, 7, 8, -9, 10, 11, 12, -130, 140, 150, 16},
                 {17, -18, -19, -20, -21, 22, 23, 24, -25, 26, 27, 28, -290, 300, 310, 32});

  // Rows (m0, m2, -m1, m3), (m8, m10, -m9, m11), (-m4, -m6, m5, -m7), (m12, m14, -m13, m15).
  ms::makeFlipYZCorrector()->convertEntity(*camera);
  expectMatrices({1, -3, 2, -4, -9, 11, -10, 12, 5, -7, 6, -8, -130, 150, -140, 16},
                 {17, -19, 18, -20, -25, 27, -26, 28, 21, -23, 22, -24, -290, 310, -300, 32});
  EXPECT_EQ(camera->cameraScalar3, 30.0f);  // lengths stay under the axis converters
}

TEST(Converters, LightScalesItsRangeOnly) {
  auto light = ms::Light::create();
  light->position = {1, 2, 3};
  light->lightScalar1 = 1;
  light->lightScalar2 = 2;
  light->lightScalar3 = 3;
  light->lightFloat4 = {4, 5, 6, 7};
  // Besides the position, just lightScalar2 is a length: 2 becomes 20. The other scalars and the
  // float4 must come through unchanged.
  ms::makeScaleConverter(10)->convertEntity(*light);
  expectVec(light->position, {10, 20, 30});
  EXPECT_EQ(light->lightScalar1, 1.0f);
  EXPECT_EQ(light->lightScalar2, 20.0f);
  EXPECT_EQ(light->lightScalar3, 3.0f);
  expectQuat(light->lightFloat4, {4, 5, 6, 7});
  ms::makeFlipXCorrector()->convertEntity(*light);
  expectVec(light->position, {-10, 20, 30});
  // A range has no direction, so the mirror that turned x = 10 into -10 leaves it at 20.
  EXPECT_EQ(light->lightScalar2, 20.0f);
}

TEST(Converters, PointSetAndCurveArrayRewrites) {
  struct Case {
    const char* name;
    ms::EntityConverterPtr converter;
    float3 point;
    float4 rotation;
    float3 scale, velocity, position1, position2, position3;
  };
  // Inputs: point (1, 2, 3), rotation (0.1, 0.2, 0.3, 0.9), scale (2, 3, 4), velocity (5, 6, 7);
  // spline positions (1, 2, 3), (4, 5, 6), (7, 8, 9). RotateX turns the root's transform only.
  // Velocities are directions, mirrored and remapped as a mesh's.
  const std::vector<Case> cases{
      {"scale", ms::makeScaleConverter(10), {10, 20, 30}, {0.1f, 0.2f, 0.3f, 0.9f}, {2, 3, 4},
       {5, 6, 7}, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}},
      {"flipX", ms::makeFlipXCorrector(), {-1, 2, 3}, {0.1f, -0.2f, -0.3f, 0.9f}, {-2, 3, 4},
       {-5, 6, 7}, {-1, 2, 3}, {-4, 5, 6}, {-7, 8, 9}},
      {"flipYZ", ms::makeFlipYZCorrector(), {1, 3, -2}, {0.1f, 0.3f, -0.2f, 0.9f}, {2, 4, 3},
       {5, 7, -6}, {1, 3, -2}, {4, 6, -5}, {7, 9, -8}},
      {"rotateX", ms::makeRotateXCorrector(), {1, 2, 3}, {0.1f, 0.2f, 0.3f, 0.9f}, {2, 3, 4},
       {5, 6, 7}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto points = ms::Points::create();
    // A root path, so RotateX does act on this entity and the unchanged arrays show that it stops
    // at the transform.
    points->path = "/P";
    zv::test::setArray<float3>(points->points, {{1, 2, 3}});
    zv::test::setArray<float4>(points->rotations, {{0.1f, 0.2f, 0.3f, 0.9f}});
    zv::test::setArray<float3>(points->scales, {{2, 3, 4}});
    zv::test::setArray<float3>(points->velocities, {{5, 6, 7}});
    c.converter->convertEntity(*points);
    expectVec(points->points[0], c.point);
    expectQuat(points->rotations[0], c.rotation);
    expectVec(points->scales[0], c.scale);
    expectVec(points->velocities[0], c.velocity);

    auto curve = ms::Curve::create();
    curve->path = "/C";
    auto spline = ms::CurveSpline::create();
    zv::test::setArray<float3>(spline->positions1, {{1, 2, 3}});
    zv::test::setArray<float3>(spline->positions2, {{4, 5, 6}});
    zv::test::setArray<float3>(spline->positions3, {{7, 8, 9}});
    // The curve and this test share the spline, so the checks below read the converted positions
    // through the local pointer.
    curve->splines.push_back(spline);
    c.converter->convertEntity(*curve);
    expectVec(spline->positions1[0], c.position1);
    expectVec(spline->positions2[0], c.position2);
    expectVec(spline->positions3[0], c.position3);
  }
}

// Not zero, so a converter that scaled or negated the time field together with the value would be
// caught: 7.5 times 10 would give 75.
constexpr float kTime = 7.5f;

// One key: the time field, then the value.
std::shared_ptr<ms::AnimationCurve> curve(const char* name, ms::AnimationCurve::DataType type,
                                          std::uint32_t flags, std::vector<float> values) {
  // Puts the time in front, giving the key layout the converters work on: a Float3 key is four
  // floats, 16 bytes, with the value starting at byte 4.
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
  // Copied out with memcpy because the curve holds its keys as raw chars; reading them through a
  // float pointer would depend on their alignment.
  std::memcpy(v.data(), c.data.cdata(), c.data.size());
  // EXPECT and not ASSERT, since a fatal gtest assertion can't be used in a function that returns
  // a value.
  EXPECT_EQ(v[0], kTime);
  return {v.begin() + 1, v.end()};
}

// The input value of a key of each type: Float 0.1, Float2 (0.1, 0.2), Float3 (0.1, 0.2, 0.3),
// Float4 and Quaternion (0.1, 0.2, 0.3, 0.9).
std::vector<float> inputOf(ms::AnimationCurve::DataType type) {
  using T = ms::AnimationCurve::DataType;
  // Float4 and Quaternion share the default branch; the two differ in how converters treat them,
  // not in their size.
  switch (type) {
    case T::Float: return {0.1f};
    case T::Float2: return {0.1f, 0.2f};
    case T::Float3: return {0.1f, 0.2f, 0.3f};
    default: return {0.1f, 0.2f, 0.3f, 0.9f};
  }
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
    // Last and with a default, so the rows can leave it out; only the row that needs another curve
    // name spells it.
    const char* curveName = "Transform.rotation";
  };
  const std::vector<float> q{0.1f, 0.2f, 0.3f, 0.9f};
  const std::vector<float> remapped{0.1f, 0.3f, -0.2f, 0.9f};
  // (0.1, 0.3, -0.2, 0.9) ⊗ r = s (0.1 - 0.9, 0.3 + 0.2, 0.3 - 0.2, 0.9 + 0.1).
  const std::vector<float> qr{-0.56568542f, 0.35355339f, 0.070710678f, 0.70710677f};
  const auto flipYZ = ms::makeFlipYZCorrector();
  const auto flipX = ms::makeFlipXCorrector();
  const auto rotateX = ms::makeRotateXCorrector();
  const auto scale = ms::makeScaleConverter(10);
  // Flags are bits: 1 marks lengths, which the scale converter multiplies; 2 marks values that
  // follow the axes; 4 on top of 2 makes them magnitudes, which swap y and z but take no sign. So
  // (0.1, 0.2, 0.3) under FlipYZ gives (0.1, 0.3, -0.2) with flag 2, (0.1, 0.3, 0.2) with 6 and
  // stays as it is with 1. Quaternions differ: FlipYZ and RotateX ignore bit 4, FlipX skips the
  // curve when it is set, and the scale converter leaves them alone even with bit 1.
  const std::vector<Case> cases{
      {"flipYZ quaternion of a mesh", flipYZ, 1, "/A", T::Quaternion, 2, remapped},
      {"flipYZ quaternion of a camera", flipYZ, 2, "/A", T::Quaternion, 2, qr},
      {"flipYZ quaternion of a light", flipYZ, 3, "/A", T::Quaternion, 2, qr},
      {"flipYZ quaternion of a points set", flipYZ, 5, "/A", T::Quaternion, 2, remapped},
      {"flipYZ camera quaternion of another name", flipYZ, 2, "/A", T::Quaternion, 2, remapped,
       "Transform.rotationX"},
      {"flipYZ camera quaternion with magnitude flag", flipYZ, 2, "/A", T::Quaternion, 6, qr},
      {"flipYZ quaternion without axis flag", flipYZ, 2, "/A", T::Quaternion, 1, q},
      {"rotateX quaternion", rotateX, 1, "/A", T::Quaternion, 2, qr},
      {"rotateX quaternion with magnitude flag", rotateX, 1, "/A", T::Quaternion, 6, qr},
      {"rotateX below the root", rotateX, 1, "/A/B", T::Quaternion, 2, q},
      {"flipX quaternion", flipX, 1, "/A", T::Quaternion, 2, {0.1f, -0.2f, -0.3f, 0.9f}},
      {"flipX quaternion with magnitude flag", flipX, 1, "/A", T::Quaternion, 6, q},
      {"flipX directions", flipX, 1, "/A", T::Float3, 2, {-0.1f, 0.2f, 0.3f}},
      {"flipX float4 directions", flipX, 1, "/A", T::Float4, 2, {-0.1f, 0.2f, 0.3f, 0.9f}},
      {"flipX magnitudes", flipX, 1, "/A", T::Float3, 6, {0.1f, 0.2f, 0.3f}},
      {"flipX float4 magnitudes", flipX, 1, "/A", T::Float4, 6, q},
      {"flipX lengths", flipX, 1, "/A", T::Float3, 1, {0.1f, 0.2f, 0.3f}},
      {"flipYZ magnitudes", flipYZ, 1, "/A", T::Float3, 6, {0.1f, 0.3f, 0.2f}},
      {"flipYZ float4 magnitudes", flipYZ, 1, "/A", T::Float4, 6, {0.1f, 0.3f, 0.2f, 0.9f}},
      {"flipYZ directions", flipYZ, 1, "/A", T::Float3, 2, {0.1f, 0.3f, -0.2f}},
      {"flipYZ float4 directions", flipYZ, 1, "/A", T::Float4, 2, remapped},
      {"flipYZ lengths", flipYZ, 1, "/A", T::Float3, 1, {0.1f, 0.2f, 0.3f}},
      {"rotateX magnitudes", rotateX, 1, "/A", T::Float3, 6, {0.1f, 0.3f, 0.2f}},
      {"rotateX float4 magnitudes", rotateX, 1, "/A", T::Float4, 6, {0.1f, 0.3f, 0.2f, 0.9f}},
      {"rotateX directions", rotateX, 1, "/A", T::Float3, 2, {0.1f, 0.3f, -0.2f}},
      {"rotateX float4 directions", rotateX, 1, "/A", T::Float4, 2, remapped},
      {"rotateX lengths", rotateX, 1, "/A", T::Float3, 1, {0.1f, 0.2f, 0.3f}},
      {"scale float lengths", scale, 1, "/A", T::Float, 1, {1}},
      {"scale float2 lengths", scale, 1, "/A", T::Float2, 1, {1, 2}},
      {"scale float3 lengths", scale, 1, "/A", T::Float3, 1, {1, 2, 3}},
      {"scale float4 lengths", scale, 1, "/A", T::Float4, 3, {1, 2, 3, 9}},
      {"scale quaternion", scale, 1, "/A", T::Quaternion, 1, q},
      {"scale directions", scale, 1, "/A", T::Float3, 2, {0.1f, 0.2f, 0.3f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ms::AnimationClip clip;
    auto animation = std::make_shared<ms::Animation>();
    animation->entityType = c.entityType;
    // FlipYZ picks the extra camera and light turn by the animation's entity type and curve name,
    // and RotateX looks at the path, so the curve has to be converted through a clip that carries
    // them.
    animation->path = c.path;
    animation->curves.push_back(curve(c.curveName, c.type, c.flags, inputOf(c.type)));
    clip.animations.push_back(animation);
    c.converter->convertClip(clip);
    const std::vector<float> got = keyValue(*animation->curves[0]);
    // Must be fatal: the loop below indexes the expected values with the size of the result.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << i;
  }
}

TEST(Converters, FlipYZConvertsCurvesOnlyWithTheirAnimation) {
  auto c = curve("Transform.position", ms::AnimationCurve::DataType::Float3, 2,
                 {0.1f, 0.2f, 0.3f});
  // On its own a curve doesn't tell whether it belongs to a camera or a light, which FlipYZ needs
  // to know, so this call leaves it unchanged. The RotateX call that follows therefore still
  // starts from the original value.
  ms::makeFlipYZCorrector()->convertAnimationCurve(*c);
  EXPECT_EQ(keyValue(*c), (std::vector<float>{0.1f, 0.2f, 0.3f}));
  ms::makeRotateXCorrector()->convertAnimationCurve(*c);  // RotateX has no path to check here
  EXPECT_EQ(keyValue(*c), (std::vector<float>{0.1f, 0.3f, -0.2f}));
}

// One value in every array a converter may touch; bone translation (10, 20, 30); blend-shape
// deltas: point (1, 2, 3), normal (4, 5, 6), tangent (2, 3, 4).
std::shared_ptr<ms::Mesh> oneOfEach() {
  auto mesh = ms::Mesh::create();
  mesh->path = "/M";
  zv::test::setArray<float3>(mesh->points, {{1, 2, 3}});
  zv::test::setArray<float3>(mesh->normals, {{4, 5, 6}});
  zv::test::setArray<float4>(mesh->tangents, {{1, 2, 3, -1}});
  zv::test::setArray<float3>(mesh->velocities, {{7, 8, 9}});
  auto bone = ms::BoneData::create();
  // Elements 12 to 14 are the translation of the bind pose, the same places as in the camera
  // matrices.
  bone->bind_pose[12] = 10;
  bone->bind_pose[13] = 20;
  bone->bind_pose[14] = 30;
  mesh->bones.push_back(bone);
  auto shape = ms::BlendShapeData::create();
  auto frame = ms::BlendShapeFrameData::create();
  zv::test::setArray<float3>(frame->points, {{1, 2, 3}});
  zv::test::setArray<float3>(frame->normals, {{4, 5, 6}});
  zv::test::setArray<float3>(frame->tangents, {{2, 3, 4}});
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
    float3 velocity, boneTranslation, framePoint, frameNormal, frameTangent;
  };
  // Points, bone translations and blend-shape point deltas are lengths and are scaled; normals,
  // tangents and velocities are not. The axis converters rewrite all of them, but the tangent's w,
  // its handedness, stays -1 throughout. RotateX leaves the whole row at its input, although "/M"
  // is a root, because it changes the transform and not the mesh data.
  const std::vector<Case> cases{
      {"scale", ms::makeScaleConverter(10), {10, 20, 30}, {4, 5, 6}, {1, 2, 3, -1}, {7, 8, 9},
       {100, 200, 300}, {10, 20, 30}, {4, 5, 6}, {2, 3, 4}},
      {"flipX", ms::makeFlipXCorrector(), {-1, 2, 3}, {-4, 5, 6}, {-1, 2, 3, -1}, {-7, 8, 9},
       {-10, 20, 30}, {-1, 2, 3}, {-4, 5, 6}, {-2, 3, 4}},
      {"flipYZ", ms::makeFlipYZCorrector(), {1, 3, -2}, {4, 6, -5}, {1, 3, -2, -1}, {7, 9, -8},
       {10, 30, -20}, {1, 3, -2}, {4, 6, -5}, {2, 4, -3}},
      {"rotateX", ms::makeRotateXCorrector(), {1, 2, 3}, {4, 5, 6}, {1, 2, 3, -1}, {7, 8, 9},
       {10, 20, 30}, {1, 2, 3}, {4, 5, 6}, {2, 3, 4}},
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
    expectVec(frame->tangents[0], c.frameTangent);
  }
}

// One triangle with per-point uvs, refined with smooth normals, tangents and a mirror across
// x = 0, and given a rotation. Worked by hand: the copy (points 5, 4, 3 of the mirrored face)
// follows the triangle, both faces +z; u runs along +x on the triangle and along -x on the copy,
// so the copy's tangents are (-1, 0, 0) with handedness -1.
std::shared_ptr<ms::Mesh> refinedTriangle() {
  auto mesh = zv::test::triangleMesh();
  zv::test::setArray<float3>(mesh->points, {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}});
  zv::test::setArray<mu::float2>(mesh->m_uv[0], {{0, 0}, {1, 0}, {0, 1}});
  mesh->refine_settings.flags = (1u << 9) | (1u << 12) | (1u << 13);
  mesh->refine();
  mesh->position = {1, 2, 3};
  // A unit quaternion: 0.01 + 0.04 + 0.09 = 0.14, and w is the square root of 0.86.
  mesh->rotation = {0.1f, 0.2f, 0.3f, 0.927362f};
  return mesh;
}

// The second row is the first one mirrored and in reverse order. Mirroring alone would turn the
// copy's face to -z; the reversed order turns it back to +z.
const std::vector<float3> kRefinedPoints{{1, 0, 0},  {2, 0, 0},  {1, 1, 0},
                                         {-1, 1, 0}, {-2, 0, 0}, {-1, 0, 0}};
const std::vector<float4> kRefinedTangents{{1, 0, 0, 1},   {1, 0, 0, 1},   {1, 0, 0, 1},
                                           {-1, 0, 0, -1}, {-1, 0, 0, -1}, {-1, 0, 0, -1}};

template <class T>
void expectNearValues(const mu::AlignedArray<T>& a, const std::vector<T>& expected) {
  // Ends this helper only, not the calling test, which goes on with its remaining checks.
  ASSERT_EQ(a.size(), expected.size());
  const float* x = reinterpret_cast<const float*>(a.cdata());
  const float* y = reinterpret_cast<const float*>(expected.data());
  // Walks single floats, so T must consist of floats and nothing else. The index in a failure
  // message counts components: 7 in a float3 array is y of element 2.
  for (std::size_t i = 0; i < a.size() * sizeof(T) / sizeof(float); ++i)
    EXPECT_NEAR(x[i], y[i], 1e-3f) << i;
}

void convert(const ms::ConverterList& list, ms::Entity& entity) {
  for (const auto& c : list) c->convertEntity(entity);
}

// Applies a list and its inverse to one mesh and compares with the values worked out by hand, not
// with a copy made beforehand, so the refine step is checked along with the conversion.
TEST(Converters, RefinedMeshComesBackThroughTheInverseList) {
  for (const std::int32_t system : {0, 1, 2, 3}) {
    for (const std::int32_t zUp : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "system " << system << " zUp " << zUp);
      auto mesh = refinedTriangle();
      EXPECT_EQ(std::vector<std::int32_t>(mesh->indices.cbegin(), mesh->indices.cend()),
                (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
      const ms::ConverterList forward = make(system, 10, zUp, false);
      convert(forward, *mesh);
      // Guards against an empty forward list, with which the round trip would pass without doing
      // anything. The factor is 0.1, so x is 0.2 or, mirrored, -0.2.
      EXPECT_NE(mesh->points[1].x, 2.0f);  // scaled at least
      convert(make(system, 10, zUp, true), *mesh);
      expectNearValues(mesh->points, kRefinedPoints);
      expectNearValues(mesh->normals, std::vector<float3>(6, float3{0, 0, 1}));
      expectNearValues(mesh->tangents, kRefinedTangents);
      expectVec(mesh->position, {1, 2, 3});
      // No sign correction is needed for a mesh: four FlipYZ only remap its quaternion back to the
      // start, and eight RotateX multiply it by r^8 = 1.
      const float4 q = mesh->rotation;
      EXPECT_NEAR(q.x, 0.1f, 1e-6f);
      EXPECT_NEAR(q.y, 0.2f, 1e-6f);
      EXPECT_NEAR(q.z, 0.3f, 1e-6f);
      EXPECT_NEAR(q.w, 0.927362f, 1e-6f);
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

// Three FlipYZ undo one for cameras and lights only up to the quaternion's sign.
TEST(Converters, CameraAndLightComeBackThroughTheInverseList) {
  const float4 q{0.1f, 0.2f, 0.3f, 0.927362f};
  // System 0 is left out because it has no axis converter: the rotation would stay as it is and
  // the EXPECT_NE below would fail.
  for (const std::int32_t system : {1, 2, 3}) {
    for (const std::int32_t zUp : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "system " << system << " zUp " << zUp);
      auto camera = ms::Camera::create();
      auto light = ms::Light::create();
      for (ms::Transform* t : std::initializer_list<ms::Transform*>{camera.get(), light.get()}) {
        // A root path, without which RotateX would skip the entity when zUp is 1.
        t->path = "/Root";
        t->position = {1, 2, 3};
        t->rotation = q;
        for (const auto& c : make(system, 10, zUp, false)) c->convertEntity(*t);
        EXPECT_NE(t->rotation.y, q.y);
        for (const auto& c : make(system, 10, zUp, true)) c->convertEntity(*t);
        expectVec(t->position, {1, 2, 3});
        // Four FlipYZ multiply the quaternion by r^4 = -1, giving -q, the same rotation as q.
        // Since the original w is positive, the sign of the returned w tells which of the two came
        // back.
        const float sign = t->rotation.w < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * t->rotation.x, q.x, 1e-6f);
        EXPECT_NEAR(sign * t->rotation.y, q.y, 1e-6f);
        EXPECT_NEAR(sign * t->rotation.z, q.z, 1e-6f);
        EXPECT_NEAR(sign * t->rotation.w, q.w, 1e-6f);
      }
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
  // A precondition of the test: if the points did not borrow the stream's buffer, an unchanged
  // buffer would prove nothing.
  ASSERT_TRUE(mesh->points.isView());
  const std::string before(in.buffer().get(), in.bufferSize());
  for (const auto& c : make(3, 10, 0, false)) c->convertEntity(*mesh);
  EXPECT_EQ(std::string(in.buffer().get(), in.bufferSize()), before);
  // The converter gave the mesh its own points before writing to them. In the check below, x = 1
  // is scaled by 0.1 and mirrored to -0.1, so the conversion did take place.
  EXPECT_FALSE(mesh->points.isView());
  EXPECT_FLOAT_EQ(mesh->points[1].x, -0.1f);
}

// Each case borrows 2^31 elements it never reads (only the size is looked at) into one array.
TEST(Converters, EntityWithTooManyElementsIsRefused) {
  const float3 one3{1, 1, 1};
  const float4 one4{1, 1, 1, 1};
  // 2^31 = 2147483648, one more than the 2147483647 the warning names as the limit.
  constexpr std::uint64_t kTooMany = 0x80000000ull;
  auto points = ms::Points::create();
  auto mesh = ms::Mesh::create();
  auto curve = ms::Curve::create();
  // Has to come before the case list, which takes the address of an array inside this spline.
  curve->splines.push_back(ms::CurveSpline::create());
  struct Case {
    std::shared_ptr<ms::Transform> entity;
    // One of the two pointers is set in each row and the other is null; the loop relies on that
    // when it picks the array to borrow into and to check.
    mu::AlignedArray<float3>* array3;
    mu::AlignedArray<float4>* array4;
  };
  const std::vector<Case> cases{
      {points, &points->points, nullptr},
      {points, &points->velocities, nullptr},
      {points, nullptr, &points->rotations},
      {mesh, nullptr, &mesh->tangents},
      {mesh, &mesh->velocities, nullptr},
      {curve, &curve->splines[0]->positions3, nullptr},
  };
  for (const Case& c : cases) {
    c.entity->path = "/P";
    c.entity->position = {1, 2, 3};
    // Just one element stands behind the pointer, so a converter that touched the array before
    // looking at its size would read far past it.
    if (c.array3) c.array3->borrow(&one3, kTooMany);
    if (c.array4) c.array4->borrow(&one4, kTooMany);
    DebugCapture capture;
    ms::makeScaleConverter(2)->convertEntity(*c.entity);
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"SceneSync warning: EntityConverter: /P holds more than "
                                        "2147483647 elements; not converted\n"}));
    // The refusal covers the whole entity and comes before the first write; otherwise the position
    // would already be (2, 4, 6).
    expectVec(c.entity->position, {1, 2, 3});
    EXPECT_TRUE(c.array3 ? c.array3->isView() : c.array4->isView());  // never made owned
    // The rows share their entities. Without this reset an array left oversized would make the
    // next row pass on its account, even if that row's own array were not checked.
    if (c.array3) c.array3->resizeDiscard(0);
    if (c.array4) c.array4->resizeDiscard(0);
  }
}

}  // namespace
