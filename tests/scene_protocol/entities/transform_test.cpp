/*
 * Checks Transform at byte level and at value level: the exact record it writes, what reading
 * gives back, and how equality, diff, strip and fill, lerp, cloning, checksum and matrix
 * decomposition treat its fields. A case takes a Transform from the pool with create(), sets
 * fields and, where the record should hold just those, calls setupDataFlags() before writing,
 * since the flag word says which fields follow it. Expected records are built word by word with
 * Bytes and compared with written(). Position, rotation and scale start out infinite, which means
 * unset. The last cases cover slerp, root paths, Identifier and the plain Entity.
 */
#include "entities/transform.h"

#include "entities/rotation.h"
#include "entity_bytes.h"
#include "simd/vector_ops.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ms::EntityType;
using ms::Transform;
using zv::test::Bytes;
using zv::test::written;

TEST(Transform, PooledAfterSetupWritesHeaderAndZeroFlags) {
  auto t = Transform::create();
  t->path = "/A";
  // Drops the position, rotation and scale bits a new Transform starts with, as their values are
  // still unset; the record is then the header and one zero word.
  t->setupDataFlags();
  EXPECT_EQ(t->dataFlags, 0u);
  EXPECT_EQ(written(*t), Bytes().header(EntityType::Transform, -1, -1, "/A").u32(0).str());
}

// A new Transform starts with flags 14 = 2 + 4 + 8, the bits for position, rotation and scale.
// Written without setupDataFlags(), it therefore sends 3 + 4 + 3 = 10 infinite floats.
TEST(Transform, WithoutSetupClaimsTheUnsetPositionRotationScale) {
  auto t = Transform::create();
  EXPECT_EQ(written(*t), Bytes().header(EntityType::Transform, -1, -1, "").u32(14).inf(10).str());
}

TEST(Transform, PathIsPaddedToFourBytes) {
  struct Case {
    std::string path;
    std::size_t bytes;  // length word, path and padding
  } cases[] = {{"", 4}, {"/ab", 8}, {"/abc", 8}, {"/abcd", 12}};
  for (const auto& c : cases) {
    auto t = Transform::create();
    t->path = c.path;
    t->setupDataFlags();
    // 12 bytes come before the path and the 4-byte flag word after it. For "/abcd" the 5
    // characters pad to 8, plus 4 for the length word makes 12, so the record has 12 + 12 + 4 = 28
    // bytes.
    EXPECT_EQ(written(*t).size(), 12 + c.bytes + 4) << c.path;
  }
}

// Every field present, in wire order, and back again field for field.
TEST(Transform, GoldenRecordWithEveryFieldRoundTrips) {
  auto t = Transform::create();
  t->id = 5;
  t->secondaryId = 9;
  t->path = "/Cube";
  t->position = {1, 2, 3};
  t->rotation = {0, 0, 0, 1};
  t->scale = {2, 2, 2};
  t->visibility = 0xFFFFFFF8u;
  t->auxValue1 = 7;
  t->auxValue2 = 8;
  t->referencePath = "/Ref";
  t->properties.emplace_back();
  t->properties[0].name = "k";
  t->properties[0].setFloat(1.5f);
  t->setupDataFlags();
  // setupDataFlags() keeps the aux bits as they stand instead of deriving them from the values, so
  // they are added by hand. With them bits 1 to 8 are all set, which is 0x1FE; bit 0, the
  // unchanged bit, stays clear.
  t->dataFlags |= Transform::kHasAuxValue1 | Transform::kHasAuxValue2;
  ASSERT_EQ(t->dataFlags, 0x1FEu);

  const std::string golden = Bytes()
                                 .header(EntityType::Transform, 5, 9, "/Cube")
                                 .u32(0x1FE)
                                 .f32(1).f32(2).f32(3)
                                 .f32(0).f32(0).f32(0).f32(1)
                                 .f32(2).f32(2).f32(2)
                                 .u32(0xFFFFFFF8u).u32(7).u32(8)
                                 .str("/Ref")
                                 .u32(1).str("k").i32(2).u32(4).f32(1.5f)
                                 .str();
  EXPECT_EQ(written(*t), golden);
  zv::test::expectTruncationSafe<Transform>(golden);

  mu::MemoryStream in(golden);
  auto back = zv::test::readKind<Transform>(in);
  EXPECT_TRUE(Transform::equals(*t, *back));
  EXPECT_EQ(back->id, 5);
  EXPECT_EQ(back->secondaryId, 9);
  EXPECT_EQ(back->path, "/Cube");
  EXPECT_EQ(back->dataFlags, t->dataFlags);
  EXPECT_EQ(back->transformChecksum(), t->transformChecksum());
  // A payload read from a MemoryStream borrows the message buffer.
  EXPECT_TRUE(back->properties[0].payload.isView());
}

TEST(Transform, UnchangedBitEndsTheRecordAfterTheFlagWord) {
  auto t = Transform::create();
  t->position = {1, 2, 3};
  // Set by hand, without setupDataFlags(): all field bits plus bit 0. The unchanged bit wins, so
  // not even the position that was just set is written.
  t->dataFlags = 0x1FF;
  EXPECT_EQ(written(*t), Bytes().header(EntityType::Transform, -1, -1, "").u32(0x1FF).str());
}

// The record claims 0x7FFFFFFF properties and then ends. Reading must fail with ReadError on both
// kinds of stream; another exception, such as std::bad_alloc from sizing an array by that count,
// would fail the test too.
TEST(Transform, HugePropertyCountIsRefused) {
  const std::string bytes = Bytes()
                                .header(EntityType::Transform, 1, 1, "")
                                .u32(Transform::kHasProperties)
                                .u32(0x7FFFFFFF)
                                .str();
  mu::MemoryStream memory(bytes);
  EXPECT_THROW(zv::test::readKind<Transform>(memory), mu::ReadError);
  zv::test::OneWayStream oneWay(bytes);
  EXPECT_THROW(zv::test::readKind<Transform>(oneWay), mu::ReadError);
}

TEST(Transform, SetupDataFlagsFollowsWhatIsSet) {
  auto t = Transform::create();
  t->dataFlags = Transform::kUnchanged | Transform::kHasAuxValue1;  // kept as they are
  t->position = {Transform::kUnset, NAN, Transform::kUnset};        // still unset
  // One finite component is enough to make the whole rotation count as set.
  t->rotation = {Transform::kUnset, Transform::kUnset, Transform::kUnset, 1};
  // Zero is a real visibility value and gets its bit; being set is not the same as being non-zero.
  t->visibility = 0;
  t->setupDataFlags();
  EXPECT_EQ(t->dataFlags, Transform::kUnchanged | Transform::kHasAuxValue1 |
                              Transform::kHasRotation | Transform::kHasVisibility);
}

// The tolerance lies between the two offsets tried: 0.00005 still counts as equal, 0.0002 does
// not. Two unset positions must be equal as well, although infinity minus infinity is NaN, so a
// difference alone cannot decide that case.
TEST(Transform, EqualityToleratesLessThanTheEpsilon) {
  auto a = Transform::create();
  auto b = Transform::create();
  EXPECT_TRUE(Transform::equals(*a, *b));  // both unset
  a->position = {1, 1, 1};
  b->position = {1.00005f, 1, 1};
  EXPECT_TRUE(Transform::equals(*a, *b));
  b->position = {1.0002f, 1, 1};
  EXPECT_FALSE(Transform::equals(*a, *b));
}

// Follows an unchanged entity from sender to receiver. Stripping against the base empties the path
// and sets the unchanged bit; filling against the same base puts path and values back. Both sides
// need an equal base, since the values themselves are not sent.
TEST(Transform, StripThenFillRestoresPathAndValues) {
  auto base = Transform::create();
  base->path = "/A";
  base->position = {1, 2, 3};
  base->referencePath = "/R";
  auto t = std::static_pointer_cast<Transform>(base->clone());

  ASSERT_TRUE(t->stripUnchanged(*base));
  EXPECT_TRUE(t->path.empty());
  EXPECT_TRUE(t->isUnchanged());

  auto received = Transform::create();  // what the peer reads: header and flag word only
  // The flag word carries the unchanged bit, the only sign to fillUnchanged() that the values have
  // to come from the base.
  received->dataFlags = t->dataFlags;
  ASSERT_TRUE(received->fillUnchanged(*base));
  EXPECT_EQ(received->path, "/A");
  EXPECT_TRUE(Transform::equals(*received, *base));
}

// A refused call returns false. The first half passes entities of another kind, the second half
// locks the target while both operands are of the right kind.
TEST(Transform, KindMismatchAndLockAreRefused) {
  auto t = Transform::create();
  auto plain = ms::Entity::create();
  EXPECT_FALSE(t->stripUnchanged(*plain));
  EXPECT_FALSE(t->diff(*plain, *plain));  // both plain, but not this entity's kind
  EXPECT_FALSE(t->isCompatible(*plain));

  auto a = Transform::create();
  auto b = Transform::create();
  b->position = {1, 0, 0};
  t->entityFlags |= ms::Entity::kLocked;
  // Taken after locking and compared at the end: refused calls must leave the flag word as it was.
  const std::uint32_t before = t->dataFlags;
  EXPECT_FALSE(t->diff(*a, *b));
  EXPECT_FALSE(t->fillUnchanged(*a));
  EXPECT_FALSE(t->isCompatible(*a));
  EXPECT_EQ(t->dataFlags, before);
}

TEST(Transform, DiffSetsTheUnchangedBit) {
  auto a = Transform::create();
  auto b = Transform::create();
  auto t = Transform::create();
  ASSERT_TRUE(t->diff(*a, *b));
  EXPECT_TRUE(t->isUnchanged());
  b->visibility = 0;
  // The bit is still set from the first diff, so diff() has to clear it when the operands differ,
  // not only set it when they are equal.
  ASSERT_TRUE(t->diff(*a, *b));
  EXPECT_FALSE(t->isUnchanged());
}

TEST(Transform, LerpBlendsPositionAndSlerpsRotation) {
  auto a = Transform::create();
  auto b = Transform::create();
  a->position = {0, 0, 0};
  b->position = {2, 4, 6};
  a->scale = {1, 1, 1};
  b->scale = {3, 3, 3};
  a->rotation = {0, 0, 0, 1};
  b->rotation = {0, 0, 0, 1};
  auto t = Transform::create();
  // Halfway between the two: y is (0 + 4) / 2 = 2 and the x scale (1 + 3) / 2 = 2. Equal rotations
  // must come out unchanged, so w stays 1.
  ASSERT_TRUE(t->lerp(*a, *b, 0.5f));
  EXPECT_FLOAT_EQ(t->position.y, 2);
  EXPECT_FLOAT_EQ(t->scale.x, 2);
  EXPECT_FLOAT_EQ(t->rotation.w, 1);
}

// The clone owns its property payloads: the source going back to its pool (which frees them)
// leaves the clone intact (AddressSanitizer would flag a dangling view).
TEST(Transform, CloneOutlivesItsSourceInThePool) {
  auto source = Transform::create();
  source->properties.emplace_back();
  source->properties[0].name = "p";
  source->properties[0].setInt(42);
  source->order = 3;
  auto copy = std::static_pointer_cast<Transform>(source->clone());
  source.reset();
  auto reused = Transform::create();  // the source, cleared
  EXPECT_TRUE(reused->properties.empty());
  ASSERT_EQ(copy->properties.size(), 1u);
  std::int32_t value;
  // Copies the bytes out instead of casting the pointer, so the read does not depend on the
  // alignment of the payload.
  std::memcpy(&value, copy->properties[0].payload.cdata(), 4);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(copy->order, 3);
}

// Reading from a MemoryStream leaves payloads as views into its buffer. detachArrays() has to run
// while the stream still exists; the inner scope then ends the stream, and the comparison after it
// reads memory the Transform owns.
TEST(Transform, DetachArraysEndsTheBorrowingOfAStreamBuffer) {
  auto t = Transform::create();
  t->properties.emplace_back();
  t->properties[0].setInt(1);
  t->setupDataFlags();
  std::shared_ptr<Transform> back;
  {
    mu::MemoryStream in(written(*t));
    back = zv::test::readKind<Transform>(in);
    ASSERT_TRUE(back->properties[0].payload.isView());
    back->detachArrays();
  }
  EXPECT_FALSE(back->properties[0].payload.isView());
  EXPECT_TRUE(Transform::equals(*back, *t));
}

TEST(Transform, ReleasedTransformComesBackCleared) {
  auto t = Transform::create();
  // Kept only to compare addresses after the release, never dereferenced.
  Transform* raw = t.get();
  t->path = "/X";
  t->id = 4;
  t->position = {1, 1, 1};
  t->order = 9;
  t.reset();
  auto again = Transform::create();
  // Makes sure the checks below look at the recycled object; a newly allocated one would pass them
  // without showing that anything was cleared.
  ASSERT_EQ(again.get(), raw);
  EXPECT_TRUE(again->path.empty());
  EXPECT_EQ(again->id, -1);
  EXPECT_EQ(again->dataFlags, 14u);
  EXPECT_TRUE(std::isinf(again->position.x));
  EXPECT_EQ(again->order, 0);
}

// Path, id and order tell which entity this is and leave the checksum alone. The reference path is
// a value and adds its own hash to the sum, so subtracting the two checksums leaves exactly that
// hash.
TEST(Transform, ChecksumCoversValuesButNotIdentity) {
  auto a = Transform::create();
  auto b = Transform::create();
  b->path = "/other";
  b->id = 3;
  b->order = 2;
  EXPECT_EQ(a->transformChecksum(), b->transformChecksum());
  b->referencePath = "/abc";  // 4 bytes: one word
  EXPECT_EQ(b->transformChecksum() - a->transformChecksum(), mu::bufferHash("/abc", 4));
  b->referencePath = "/ab";  // fewer than 4 bytes: no word
  EXPECT_EQ(b->transformChecksum(), a->transformChecksum());
}

TEST(TransformSetTRS, ScaleWithinEpsilonOfOneSnapsToOne) {
  mu::float4x4 m = Transform::identityMatrix();
  m[0] = 1.00005f;
  m[5] = 0.99996f;
  // Element 12 holds the x translation, as the matrix is laid out for row vectors.
  m[12] = 7;
  auto t = Transform::create();
  t->setTRS(m);
  EXPECT_EQ(t->scale.x, 1.0f);
  EXPECT_EQ(t->scale.y, 1.0f);
  EXPECT_EQ(t->scale.z, 1.0f);
  EXPECT_EQ(t->position.x, 7.0f);

  // Snapping is all or nothing: with x at 1.0002, outside the tolerance, y keeps its 0.99996
  // although that alone would have been close enough to 1.
  m[0] = 1.0002f;
  t->setTRS(m);
  EXPECT_FLOAT_EQ(t->scale.x, 1.0002f);
  EXPECT_FLOAT_EQ(t->scale.y, 0.99996f);
}

// A mirrored matrix has a negative determinant, which no rotation can express, so all three scales
// are negated. The row lengths 2, 1, 1 become -2, -1, -1; dividing the rows by them leaves the
// diagonal 1, -1, -1, a proper rotation of 180 degrees about x.
TEST(TransformSetTRS, MirroredMatrixGivesNegativeScale) {
  mu::float4x4 m = Transform::identityMatrix();
  m[0] = -2;
  auto t = Transform::create();
  t->setTRS(m);
  EXPECT_FLOAT_EQ(t->scale.x, -2);
  EXPECT_FLOAT_EQ(t->scale.y, -1);
  EXPECT_FLOAT_EQ(t->scale.z, -1);
}

TEST(TransformSetTRS, RotationAboutZ) {
  // 90 degrees about z, row vectors: x axis goes to y.
  const mu::float4x4 m = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const mu::float4 q = mu::matrixToRotation(m);
  // A quaternion holds the half angle: for 90 degrees both sin 45 and cos 45 are sqrt(0.5). As q
  // and -q are the same rotation, the sizes are compared without sign, and the sign of z * w then
  // tells the direction of the turn.
  const float h = std::sqrt(0.5f);
  EXPECT_NEAR(std::fabs(q.z), h, 1e-6);
  EXPECT_NEAR(std::fabs(q.w), h, 1e-6);
  EXPECT_GT(q.z * q.w, 0);
}

// q and -q are the same rotation, so halfway between them must be q itself. Blending the
// components without first flipping one sign would give zero at 0.5.
TEST(Slerp, OppositeSignQuaternionsInterpolateToTheFirst) {
  const mu::float4 q{0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
  const mu::float4 r = mu::slerp(q, {-q.x, -q.y, -q.z, -q.w}, 0.5f);
  EXPECT_FLOAT_EQ(r.z, q.z);
  EXPECT_FLOAT_EQ(r.w, q.w);
}

// The dot product of a and b is 0, so they lie 90 degrees apart as quaternions. Halfway is 45
// degrees, giving z = sin 45 and w = cos 45, a turn of 90 degrees about z.
TEST(Slerp, WideAngleFollowsTheArc) {
  const mu::float4 a{0, 0, 0, 1};
  const mu::float4 b{0, 0, 1, 0};  // 180 degrees about z
  const mu::float4 r = mu::slerp(a, b, 0.5f);
  EXPECT_NEAR(r.z, std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(r.w, std::sqrt(0.5f), 1e-6);
}

// A root path starts with a slash and has no second one; the bare slash counts too.
TEST(EntityPaths, RootPaths) {
  EXPECT_TRUE(ms::isRootPath("/"));
  EXPECT_TRUE(ms::isRootPath("/A"));
  EXPECT_FALSE(ms::isRootPath("/A/B"));
  EXPECT_FALSE(ms::isRootPath("A"));
  EXPECT_FALSE(ms::isRootPath(""));
}

TEST(Identifier, WritesPathThenIdAndReadsBack) {
  const ms::Identifier id("/A", 7);
  std::ostringstream out;
  id.write(out);
  EXPECT_EQ(out.str(), Bytes().str("/A").i32(7).str());
  mu::MemoryStream in(out.str());
  EXPECT_EQ(ms::Identifier::read(in), id);
  // Nine bytes hold the whole path but only part of the id, so the read fails in the last field.
  mu::MemoryStream shortIn(out.str().substr(0, 9));
  EXPECT_THROW(ms::Identifier::read(shortIn), mu::ReadError);
}

TEST(PlainEntity, CloneCopiesIdentityAndWritesOnlyTheHeader) {
  auto e = ms::Entity::create();
  e->id = 2;
  e->path = "/E";
  e->entityFlags = ms::Entity::kLocked;
  auto copy = e->clone();
  EXPECT_EQ(copy->getType(), EntityType::Entity);
  EXPECT_EQ(copy->path, "/E");
  EXPECT_TRUE(copy->isLocked());
  EXPECT_EQ(written(*copy), Bytes().header(EntityType::Entity, 2, -1, "/E").str());
  // The identifier pairs the path with secondaryId, still -1 here, and not with the id of 2.
  EXPECT_EQ(copy->identifier(), ms::Identifier("/E", -1));
}

}  // namespace
