/*
 * Covers the geometry helpers: moving points and normals by a matrix, judging a matrix's axes, and
 * merging meshes by material. Matrices are 16 floats with the three axes at 0-2, 4-6 and 8-10 and
 * the translation at 12-14. The transform tests fix results down to rounding, because the order of
 * the additions matters and the parallel path must agree with the serial one. The merge tests
 * build a small bundle, merge it, then check which instances remain, in what order, and what the
 * joined arrays contain.
 */
#include "engine/zv_model_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace Zv;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

Matrix4 diagonal(float x, float y, float z) { return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}; }

Matrix4 translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// Takes the matrix by value, so identityMatrix itself is not changed and calls can be nested to
// set several elements.
Matrix4 withElement(Matrix4 m, size_t index, float value) {
  m[index] = value;
  return m;
}

// Equal float for float, with NaN equal to NaN.
::testing::AssertionResult sameFloats(const std::vector<float>& actual, const std::vector<float>& expected) {
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << actual.size() << " floats, expected " << expected.size();
  }
  for (size_t i = 0; i < actual.size(); ++i) {
    // NaN is unequal to itself, so it needs its own test. If only the expected value is NaN, the
    // plain comparison is false and reports the difference. Zero and minus zero count as equal
    // here, unlike in sameBits.
    const bool same = std::isnan(actual[i]) ? std::isnan(expected[i]) : actual[i] == expected[i];
    if (!same) return ::testing::AssertionFailure() << "float " << i << " is " << actual[i] << ", expected " << expected[i];
  }
  return ::testing::AssertionSuccess();
}

// The fixed seed makes a failure repeatable from run to run.
std::vector<float> randomFloats(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
  std::vector<float> floats(count);
  for (float& f : floats) f = value(random);
  return floats;
}

// Compares the memory, so even the sign of a zero or the bits of a NaN must agree.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct TransformCase {
  const char* label;
  std::vector<float> input;
  Matrix4 matrix;
  std::vector<float> expected;
};

}  // namespace

// A point is a row vector: x' = x*m0 + y*m4 + z*m8 + m12, and likewise for y' and z'. For the
// rotation case, (1, 2, 3) gives x' = 2 * -1 = -2 and y' = 1 * 1 = 1. Elements 3, 7, 11 and 15
// have no effect, so there is no division by a fourth coordinate, and a zero in element 15 does no
// harm.
TEST(ZvModelUtilsCalcWorldVertex, MapsEveryPointThroughTheMatrixInTheWrittenOrder) {
  const TransformCase cases[] = {
      {"identity", {1, 2, 3, -4, 5.5f, -6}, identityMatrix, {1, 2, 3, -4, 5.5f, -6}},
      {"translation", {1, 2, 3, 0, 0, 0}, translation(10, 20, 30), {11, 22, 33, 10, 20, 30}},
      {"x doubled, fourth column ignored", {1, 2, 3, -4, 5, 6}, {2, 0, 0, 7, 0, 1, 0, 7, 0, 0, 1, 7, 0, 0, 0, 0},
       {2, 2, 3, -8, 5, 6}},
      {"rotation 90 degrees about z", {1, 2, 3}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {-2, 1, 3}},
      // x*m0 + y*m4 cancel before z*m8 is added: 1e8 + -1e8 + 1 = 1, where 1e8 + 1 - 1e8 = 0.
      {"x and y terms summed first", {1, 1, 1}, {1e8f, 0, 0, 0, -1e8f, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0}},
      // The translation comes last: (1 + 1e8) - 1e8 = 0 in single precision.
      {"translation added last", {1, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 1e8f, 0, 1, 0, -1e8f, 0, 0, 1}, {0, 0, 1}},
      {"no floats", {}, translation(1, 2, 3), {}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(sameFloats(ZvModelUtils::calcWorldVertex(c.input, c.matrix), c.expected)) << c.label;
  }
}

// Cofactors keep a normal perpendicular to its surface under uneven scale and need no inverse, so
// a flattened axis still works. For diagonal(1, 1, 2) they are 2, 2, 1, which turns (1, 0, 1) into
// (2, 0, 1), then divided by the square root of 5. The sign of the determinant is not corrected:
// the mirror has cofactors 1, -1, -1 and turns (0, 1, 0) round. A result of zero length stays zero
// instead of being divided.
TEST(ZvModelUtilsCalcWorldNormal, MapsThroughTheCofactorMatrixToUnitLength) {
  const TransformCase cases[] = {
      {"uniform scale keeps directions", {0, 3, 4, 2, 0, 0}, diagonal(2, 2, 2), {0, 0.6f, 0.8f, 1, 0, 0}},
      {"mirror in x", {1, 0, 0, 0, 1, 0}, diagonal(-1, 1, 1), {1, 0, 0, 0, -1, 0}},
      {"zero normal stays zero", {0, 0, 0}, diagonal(3, 1, 2), {0, 0, 0}},
      {"translation plays no part", {0, 0, 5}, translation(10, 20, 30), {0, 0, 1}},
      {"rotation 90 degrees about z", {1, 0, 0}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 0}},
      {"stretching z tilts the normal away from z", {1, 0, 1}, diagonal(1, 1, 2),
       {2 / std::sqrt(5.0f), 0, 1 / std::sqrt(5.0f)}},
      {"singular axes: the surviving direction", {0, 0, 2, 1, 0, 0}, diagonal(1, 1, 0), {0, 0, 1, 0, 0, 0}},
      {"NaN component spreads", {notANumber, 0, 0}, identityMatrix, {notANumber, notANumber, notANumber}},
      // x' stays 1 but y' and z' are NaN: a NaN length is divided by, so x' becomes NaN too.
      {"NaN length divides every component", {1, 0, 0}, withElement(identityMatrix, 0, notANumber),
       {notANumber, notANumber, notANumber}},
      {"no floats", {}, diagonal(2, 2, 2), {}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(sameFloats(ZvModelUtils::calcWorldNormal(c.input, c.matrix), c.expected)) << c.label;
  }
}

TEST(ZvModelUtilsTransforms, LargeArraysMatchTheVectorByVectorResultBitForBit) {
  // 100,000 vectors take the parallel path; one vector at a time runs on the calling thread.
  const std::vector<float> input = randomFloats(300000, 7);
  // Uneven axes with fractions such as 0.3 and 0.6 make the results round, so a different order of
  // additions in one path could show up in the bits.
  const Matrix4 sheared = {1.5f, 0.25f, -0.5f, 0, 0.75f, 2.0f, 0.125f, 0, -0.3f, 0.6f, 0.9f, 0, 10, -20, 30, 1};
  const struct {
    const char* label;
    // One pointer type fits both functions, so the same loop tests them.
    std::vector<float> (*transform)(std::span<const float>, const Matrix4&);
  } transforms[] = {{"vertex", &ZvModelUtils::calcWorldVertex}, {"normal", &ZvModelUtils::calcWorldNormal}};

  for (const auto& t : transforms) {
    const std::vector<float> parallel = t.transform(input, sheared);
    std::vector<float> serial;
    serial.reserve(input.size());
    // Steps by whole vectors of three floats; the input length must be a multiple of 3 for the
    // last subspan to fit.
    for (size_t i = 0; i < input.size(); i += 3) {
      const std::vector<float> one = t.transform(std::span(input).subspan(i, 3), sheared);
      serial.insert(serial.end(), one.begin(), one.end());
    }
    EXPECT_TRUE(sameBits(parallel, serial)) << t.label;
  }
}

// The dot products between axes decide, not the axis lengths, so scale passes. Putting v at
// element 4 makes the second axis (v, 1, 0), whose dot product with the first is exactly v. The
// limit therefore lies between 1e-9 and 1e-7.
TEST(ZvModelUtilsHasOrthogonalAxes, HoldsWithoutShearAndFailsOnShearOrNaN) {
  const struct {
    const char* label;
    Matrix4 matrix;
    bool expected;
  } cases[] = {
      {"identity", identityMatrix, true},
      {"90 degrees about x", {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}, true},
      {"90 degrees about y", {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, true},
      {"90 degrees about z", {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
      {"scale with translation", withElement(withElement(diagonal(2, 3, 4), 12, 5), 14, -7), true},
      {"NaN outside the axes is not read", withElement(withElement(identityMatrix, 12, notANumber), 3, notANumber), true},
      {"dot product just below the limit", withElement(identityMatrix, 4, 1e-9f), true},
      {"dot product above the limit", withElement(identityMatrix, 4, 1e-7f), false},
      {"shear", withElement(identityMatrix, 4, 0.5f), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ZvModelUtils::hasOrthogonalAxes(c.matrix), c.expected) << c.label;

  // These are the nine axis elements. NaN in one of them makes a dot product NaN, and since
  // comparisons with NaN are false, the check has to accept what is below the limit rather than
  // reject what is above it.
  for (const size_t index : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
    EXPECT_FALSE(ZvModelUtils::hasOrthogonalAxes(withElement(identityMatrix, index, notANumber))) << "NaN at m" << index;
  }
}

// The length of each axis is compared with the range 0.001 to 100, both ends included. The axis
// (60, 80, 0) is exactly 100 long and passes, while (60, 80, 1) is slightly longer and does not. A
// NaN length is neither below nor above the range, so it counts as not extreme, but the other axes
// are still examined.
TEST(ZvModelUtilsHasExtremeScale, TrueOnlyForAnAxisOutsideTheRange) {
  const struct {
    const char* label;
    Matrix4 matrix;
    bool expected;
  } cases[] = {
      {"identity", identityMatrix, false},
      {"moderate scales", diagonal(0.5f, 2, 50), false},
      {"too short", diagonal(0.0005f, 1, 1), true},
      {"too long", diagonal(1, 1, 200), true},
      {"negative scale counts by length", diagonal(1, -200, 1), true},
      {"exactly 0.001 is inside", diagonal(0.001f, 1, 1), false},
      {"exactly 100 is inside", diagonal(1, 100, 1), false},
      {"length over all three elements", withElement(withElement(diagonal(60, 1, 1), 1, 80), 2, 1), true},
      {"length 100 over two elements", withElement(diagonal(60, 1, 1), 1, 80), false},
      {"translation is not an axis", translation(1000, 0, 0), false},
      {"NaN length is neither", diagonal(notANumber, 1, 1), false},
      {"NaN does not hide another axis", diagonal(notANumber, 1, 200), true},
  };
  for (const auto& c : cases) EXPECT_EQ(ZvModelUtils::hasExtremeScale(c.matrix), c.expected) << c.label;
}

namespace {

// A bundle with raw materials M and N and helpers to place single-triangle meshes.
class MergeByMaterial : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture, so the tests do not share meshes or instances.
  void SetUp() override {
    bundle.addMaterial(std::make_shared<Material>(u"M", u"<m/>"));
    bundle.addMaterial(std::make_shared<Material>(u"N", u"<n/>"));
  }

  // A triangle mesh whose first x is `x`, with normals (0, 0, 1) unless `withNormals` is false.
  std::shared_ptr<Mesh> triangle(const std::u16string& name, float x, bool withNormals = true) {
    // Left empty when no normals are wanted, which is how a mesh without normals is described.
    std::vector<float> normals;
    if (withNormals) normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    // The value x also becomes the single extra byte, so a merged mesh shows which source came
    // first. It should be a whole number from 0 to 255 to survive the conversion.
    return bundle.addMesh(name, {x, 0, 0, 1, 0, 0, 0, 1, 0}, std::move(normals), {0, 0, 1, 0, 0, 1}, {uint8_t(x)},
                          {0, 1, 2});
  }

  std::shared_ptr<Instance> place(const std::u16string& mesh, const std::u16string& material,
                                  const Matrix4& matrix = identityMatrix, const std::u16string& name = u"i") {
    return bundle.addInstance(mesh, material, matrix, name);
  }

  // Returns addresses, so comparing two lists shows that the very same instances are still there
  // in the same order, not equal copies.
  std::vector<const Instance*> instances() const {
    std::vector<const Instance*> result;
    for (const auto& instance : bundle.instances) result.push_back(instance.get());
    return result;
  }

  SceneBundle bundle;
};

}  // namespace

TEST_F(MergeByMaterial, JoinsSingleUseMeshesOfAMaterialIntoOneWorldSpaceInstance) {
  const auto a = triangle(u"a", 5);
  const auto b = triangle(u"b", 7);
  // A copy of the contents, since b itself points at the mesh the bundle holds and would show any
  // change on both sides of a comparison.
  const Mesh bBefore = *b;
  place(u"a", u"M", identityMatrix, u"first");
  // Doubles the mesh and moves it by 100 in x, so its corner (7, 0, 0) lands at 2 * 7 + 100 = 114.
  place(u"b", u"M", withElement(diagonal(2, 2, 2), 12, 100), u"second");

  ZvModelUtils::mergeByMaterial(bundle);

  ASSERT_EQ(bundle.instances.size(), 1u);
  const Instance& merged = *bundle.instances[0];
  EXPECT_EQ(merged.mesh, bundle.getMesh(u"M_zv_merged").get());
  EXPECT_EQ(merged.material, bundle.getMaterial(u"M").get());
  EXPECT_EQ(merged.matrix, identityMatrix);
  EXPECT_EQ(merged.name, u"");

  // The identity instance's arrays as they were, then the other's in world space.
  const Mesh& mesh = *merged.mesh;
  EXPECT_EQ(mesh.positions, (std::vector<float>{5, 0, 0, 1, 0, 0, 0, 1, 0, 114, 0, 0, 102, 0, 0, 100, 2, 0}));
  EXPECT_EQ(mesh.normals, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(mesh.uvs, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(mesh.extraBytes, (std::vector<uint8_t>{5, 7}));
  // The second mesh's indices 0, 1, 2 are raised by the three vertices already in the merged
  // arrays; without that they would draw the first triangle again.
  EXPECT_EQ(mesh.indices, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));

  // The sources stay, unchanged and unused.
  ASSERT_EQ(bundle.getMesh(u"a"), a);
  ASSERT_EQ(bundle.getMesh(u"b"), b);
  EXPECT_EQ(b->positions, bBefore.positions);
  EXPECT_EQ(b->normals, bBefore.normals);
  EXPECT_EQ(b->indices, bBefore.indices);
}

// Material M has three instances, but two share a mesh and drop out, which leaves one candidate. A
// group needs at least two, so nothing is merged and the instance list stays as it was.
TEST_F(MergeByMaterial, LeavesSharedMeshesAndLoneInstancesAlone) {
  triangle(u"shared", 1);
  triangle(u"lone", 2);
  triangle(u"other", 3);
  place(u"shared", u"M");
  place(u"shared", u"M");
  place(u"lone", u"M");   // the only single-use instance of M
  place(u"other", u"N");  // the only instance of N
  const auto before = instances();

  ZvModelUtils::mergeByMaterial(bundle);

  EXPECT_EQ(instances(), before);
  EXPECT_FALSE(bundle.hasMesh(u"M_zv_merged"));
  EXPECT_FALSE(bundle.hasMesh(u"N_zv_merged"));
}

// The kept instances come first in their old order, and the merged ones are appended, N before M
// because n1 was placed first. The mesh "s" is used once per material but twice in all, so uses
// are counted over the whole bundle and it stays unmerged.
TEST_F(MergeByMaterial, MergesEachMaterialInTheOrderItFirstAppearsAndKeepsTheOthers) {
  for (const auto* name : {u"n1", u"m1", u"s", u"n2", u"m2"}) triangle(name, 1);
  place(u"n1", u"N");
  place(u"m1", u"M");
  const auto shared1 = place(u"s", u"M");
  const auto shared2 = place(u"s", u"N");
  place(u"n2", u"N");
  place(u"m2", u"M");

  ZvModelUtils::mergeByMaterial(bundle);

  ASSERT_EQ(bundle.instances.size(), 4u);
  EXPECT_EQ(bundle.instances[0], shared1);
  EXPECT_EQ(bundle.instances[1], shared2);
  EXPECT_EQ(bundle.instances[2]->mesh, bundle.getMesh(u"N_zv_merged").get());
  EXPECT_EQ(bundle.instances[3]->mesh, bundle.getMesh(u"M_zv_merged").get());
}

// The mesh already holding the name is itself used once, but by the only instance of N, so it is
// not merged. The instances of "a" and "b" give way to one that draws the existing mesh.
TEST_F(MergeByMaterial, RefersToAnExistingMeshOfTheMergedNameAndDiscardsTheArrays) {
  triangle(u"a", 1);
  triangle(u"b", 2);
  const auto existing = triangle(u"M_zv_merged", 9);
  const auto positionsBefore = existing->positions;
  const auto user = place(u"M_zv_merged", u"N");
  place(u"a", u"M");
  place(u"b", u"M");

  ZvModelUtils::mergeByMaterial(bundle);

  ASSERT_EQ(bundle.instances.size(), 2u);
  EXPECT_EQ(bundle.instances[0], user);
  EXPECT_EQ(bundle.instances[1]->mesh, existing.get());
  EXPECT_EQ(bundle.instances[1]->material, bundle.getMaterial(u"M").get());
  EXPECT_EQ(existing->positions, positionsBefore);
}

// The joined mesh would have 6 vertices, needing 18 normal floats, but only 9 are there. The
// original instances must still be in place after the refusal, so they may be dropped only once
// the merged mesh has been accepted.
TEST_F(MergeByMaterial, KeepsAGroupWhoseMergedArraysAreRefused) {
  // Normals on one mesh only: the merged normals cover some vertices, which no mesh may hold.
  triangle(u"a", 1, true);
  triangle(u"b", 2, false);
  place(u"a", u"M");
  place(u"b", u"M");
  const auto before = instances();

  ZvModelUtils::mergeByMaterial(bundle);

  EXPECT_EQ(instances(), before);
  EXPECT_FALSE(bundle.hasMesh(u"M_zv_merged"));
}
