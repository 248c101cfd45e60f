// A scene holding every entity, asset and constraint kind, written as a set message: read back
// field-equal and written again to identical bytes, from every kind of input stream; then every
// truncation and random input fails cleanly (mu::ReadError) through every message reader.
#include "scene/message.h"

#include "../wire/one_way_stream.h"
#include "scene_samples.h"
#include "wire_text.h"
#include "wire/memory_stream.h"
#include "wire/read_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zv::test::bytesOf;

// Equality is by bytes: a NaN matches the same NaN, while 0.0 and -0.0 differ, so this is stricter
// than comparing floats with ==. The sizes are compared first, so memcmp never runs past the
// shorter array. Empty arrays return before memcmp, whose pointers must be valid even for a length
// of zero.
template <class T>
bool sameArray(const mu::AlignedArray<T>& a, const mu::AlignedArray<T>& b) {
  if (a.size() != b.size()) return false;
  return a.empty() || std::memcmp(a.cdata(), b.cdata(), a.size() * sizeof(T)) == 0;
}

// Differences in values are recorded with EXPECT and the comparison goes on; differences in list
// sizes stop it with ASSERT, because the loops index b by a's size. A failed ASSERT returns from
// this helper only, so the caller still compares what follows. ASSERT also requires the helper to
// return void.
void expectMeshesEqual(const ms::Mesh& a, const ms::Mesh& b) {
  // Flags are compared besides the arrays because sameArray cannot tell an absent array from an
  // empty one.
  EXPECT_EQ(a.mesh_flags, b.mesh_flags);
  EXPECT_TRUE(sameArray(a.points, b.points));
  EXPECT_TRUE(sameArray(a.normals, b.normals));
  EXPECT_TRUE(sameArray(a.tangents, b.tangents));
  EXPECT_TRUE(sameArray(a.colors, b.colors));
  EXPECT_TRUE(sameArray(a.velocities, b.velocities));
  EXPECT_TRUE(sameArray(a.counts, b.counts));
  EXPECT_TRUE(sameArray(a.indices, b.indices));
  EXPECT_TRUE(sameArray(a.material_ids, b.material_ids));
  for (int i = 0; i < ms::Mesh::kUvCount; ++i) EXPECT_TRUE(sameArray(a.m_uv[i], b.m_uv[i])) << i;
  EXPECT_EQ(a.root_bone_path, b.root_bone_path);
  ASSERT_EQ(a.bones.size(), b.bones.size());
  for (std::size_t i = 0; i < a.bones.size(); ++i) {
    EXPECT_EQ(a.bones[i]->path, b.bones[i]->path);
    EXPECT_EQ(a.bones[i]->bind_pose, b.bones[i]->bind_pose);
    EXPECT_TRUE(sameArray(a.bones[i]->weights, b.bones[i]->weights));
  }
  ASSERT_EQ(a.blend_shapes.size(), b.blend_shapes.size());
  for (std::size_t i = 0; i < a.blend_shapes.size(); ++i) {
    const auto& sa = *a.blend_shapes[i];
    const auto& sb = *b.blend_shapes[i];
    EXPECT_EQ(sa.name, sb.name);
    EXPECT_EQ(sa.weight, sb.weight);
    ASSERT_EQ(sa.frames.size(), sb.frames.size());
    for (std::size_t f = 0; f < sa.frames.size(); ++f) {
      EXPECT_EQ(sa.frames[f]->weight, sb.frames[f]->weight);
      EXPECT_TRUE(sameArray(sa.frames[f]->points, sb.frames[f]->points));
      EXPECT_TRUE(sameArray(sa.frames[f]->normals, sb.frames[f]->normals));
      EXPECT_TRUE(sameArray(sa.frames[f]->tangents, sb.frames[f]->tangents));
    }
  }
  EXPECT_TRUE(sameArray(a.submeshes, b.submeshes));
  EXPECT_EQ(std::memcmp(&a.bounds, &b.bounds, sizeof a.bounds), 0);
}

void expectPointsEqual(const ms::Points& a, const ms::Points& b) {
  EXPECT_EQ(a.pointsFlags, b.pointsFlags);
  EXPECT_TRUE(sameArray(a.points, b.points));
  EXPECT_TRUE(sameArray(a.rotations, b.rotations));
  EXPECT_TRUE(sameArray(a.scales, b.scales));
  EXPECT_TRUE(sameArray(a.colors, b.colors));
  EXPECT_TRUE(sameArray(a.velocities, b.velocities));
  EXPECT_TRUE(sameArray(a.ids, b.ids));
  EXPECT_EQ(std::memcmp(&a.bounds, &b.bounds, sizeof a.bounds), 0);
}

// Splines are paired by index, so the same splines in another order count as a difference.
void expectCurvesEqual(const ms::Curve& a, const ms::Curve& b) {
  ASSERT_EQ(a.splines.size(), b.splines.size());
  for (std::size_t i = 0; i < a.splines.size(); ++i) {
    EXPECT_TRUE(sameArray(a.splines[i]->positions1, b.splines[i]->positions1));
    EXPECT_TRUE(sameArray(a.splines[i]->positions2, b.splines[i]->positions2));
    EXPECT_TRUE(sameArray(a.splines[i]->positions3, b.splines[i]->positions3));
    EXPECT_EQ(a.splines[i]->splineMode, b.splines[i]->splineMode);
  }
}

// The type check must be fatal: the switch looks at a's type alone and casts both sides to it, so
// going on with unequal types would read b as the wrong class. The casts are unchecked, so both
// arguments must also derive from ms::Transform, whichever type they report.
void expectEntitiesEqual(const ms::Entity& a, const ms::Entity& b) {
  ASSERT_EQ(a.getType(), b.getType());
  SCOPED_TRACE(a.path);
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.secondaryId, b.secondaryId);
  EXPECT_EQ(a.path, b.path);
  const auto& ta = static_cast<const ms::Transform&>(a);
  const auto& tb = static_cast<const ms::Transform&>(b);
  // Flags are checked apart from equals, here and for cameras and lights below, so the result does
  // not rest on whether equals looks at them.
  EXPECT_EQ(ta.dataFlags, tb.dataFlags);
  EXPECT_TRUE(ms::Transform::equals(ta, tb));
  switch (a.getType()) {
    case ms::EntityType::Camera:
      EXPECT_TRUE(ms::Camera::equals(static_cast<const ms::Camera&>(a),
                                     static_cast<const ms::Camera&>(b)));
      EXPECT_EQ(static_cast<const ms::Camera&>(a).cameraFlags,
                static_cast<const ms::Camera&>(b).cameraFlags);
      break;
    case ms::EntityType::Light:
      EXPECT_TRUE(ms::Light::equals(static_cast<const ms::Light&>(a),
                                    static_cast<const ms::Light&>(b)));
      EXPECT_EQ(static_cast<const ms::Light&>(a).lightFlags,
                static_cast<const ms::Light&>(b).lightFlags);
      break;
    case ms::EntityType::Mesh:
      expectMeshesEqual(static_cast<const ms::Mesh&>(a), static_cast<const ms::Mesh&>(b));
      break;
    case ms::EntityType::Points:
      expectPointsEqual(static_cast<const ms::Points&>(a), static_cast<const ms::Points&>(b));
      break;
    case ms::EntityType::Curve:
      expectCurvesEqual(static_cast<const ms::Curve&>(a), static_cast<const ms::Curve&>(b));
      break;
    // An entity type without a case has only its ids, path and transform data compared; a new kind
    // with data of its own needs a case above.
    default:
      break;
  }
}

// Every list is paired by index, so order is part of equality. The lists are checked in turn, and
// a size mismatch in one ends the comparison before the later ones.
void expectScenesEqual(const ms::Scene& a, const ms::Scene& b) {
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.settings, b.settings);
  EXPECT_EQ(a.hash(), b.hash());
  ASSERT_EQ(a.assets.size(), b.assets.size());
  for (std::size_t i = 0; i < a.assets.size(); ++i) {
    EXPECT_TRUE(a.assets[i]->equals(*b.assets[i])) << "asset " << a.assets[i]->name;
  }
  ASSERT_EQ(a.entities.size(), b.entities.size());
  for (std::size_t i = 0; i < a.entities.size(); ++i) {
    expectEntitiesEqual(*a.entities[i], *b.entities[i]);
  }
  ASSERT_EQ(a.extraEntities.size(), b.extraEntities.size());
  for (std::size_t i = 0; i < a.extraEntities.size(); ++i) {
    expectEntitiesEqual(*a.extraEntities[i], *b.extraEntities[i]);
  }
  ASSERT_EQ(a.constraints.size(), b.constraints.size());
  for (std::size_t i = 0; i < a.constraints.size(); ++i) {
    EXPECT_TRUE(a.constraints[i]->equals(*b.constraints[i])) << a.constraints[i]->path;
  }
  ASSERT_EQ(a.instanceInfos.size(), b.instanceInfos.size());
  for (std::size_t i = 0; i < a.instanceInfos.size(); ++i) {
    EXPECT_EQ(a.instanceInfos[i]->path, b.instanceInfos[i]->path);
    EXPECT_EQ(a.instanceInfos[i]->parentPath, b.instanceInfos[i]->parentPath);
    EXPECT_TRUE(sameArray(a.instanceInfos[i]->matrices, b.instanceInfos[i]->matrices));
  }
  ASSERT_EQ(a.propertyInfos.size(), b.propertyInfos.size());
  for (std::size_t i = 0; i < a.propertyInfos.size(); ++i) {
    const auto& pa = *a.propertyInfos[i];
    const auto& pb = *b.propertyInfos[i];
    EXPECT_EQ(pa.name, pb.name);
    EXPECT_EQ(pa.type, pb.type);
    EXPECT_EQ(pa.source_kind, pb.source_kind);
    EXPECT_EQ(pa.text_1, pb.text_1);
    EXPECT_EQ(pa.text_2, pb.text_2);
    EXPECT_EQ(pa.text_3, pb.text_3);
    EXPECT_EQ(pa.extra_1, pb.extra_1);
    EXPECT_EQ(pa.extra_2, pb.extra_2);
    EXPECT_TRUE(sameArray(pa.value, pb.value));
  }
}

ms::SetMessage fullSetMessage() {
  ms::SetMessage message;
  // The three header values differ from one another, so a reader that mixed up two of them would
  // fail the comparison.
  message.sessionId = 0x1234;
  message.messageId = 5;
  message.timestamp = 987654321;
  message.scene = zv::test::fullScene();
  return message;
}

using StreamFactory = std::function<std::unique_ptr<std::istream>(const std::string&)>;

// The name labels failures. Each call of make returns a new stream at its start, so the position
// and error state of one read never reach the next. The string passed in may be a temporary, as in
// the truncation test, so the stream must not depend on it after make returns.
struct StreamKind {
  const char* name;
  StreamFactory make;
};

const std::vector<StreamKind>& streamKinds() {
  static const std::vector<StreamKind> kinds = {
      {"memory", [](const std::string& b) { return std::make_unique<mu::MemoryStream>(b); }},
      {"copying", [](const std::string& b) { return std::make_unique<std::istringstream>(b); }},
      {"one-way", [](const std::string& b) { return std::make_unique<zv::test::OneWayStream>(b); }},
  };
  return kinds;
}

TEST(FullSceneTest, EveryKindRoundTripsFieldEqualToIdenticalBytes) {
  const ms::SetMessage sent = fullSetMessage();
  const std::string bytes = bytesOf(sent);
  // Fatal because a list missing from the sample would be empty on both sides and compare equal,
  // leaving its reader and writer untested. 0x7F is the seven lowest bits set.
  ASSERT_EQ(sent.scene->flags, 0x7Fu) << "every list is present";

  for (const auto& kind : streamKinds()) {
    SCOPED_TRACE(kind.name);
    // The stream is declared before the message and so destroyed after it, which keeps its buffer
    // alive for arrays of the message that may still refer to it.
    auto in = kind.make(bytes);
    ms::SetMessage received;
    received.deserialize(*in);
    // Fields alone would not show a reader that stops short of the end; peek gives eof only when
    // every byte has been consumed.
    EXPECT_EQ(in->peek(), std::char_traits<char>::eof()) << "nothing left over";
    EXPECT_EQ(received.sessionId, sent.sessionId);
    EXPECT_EQ(received.messageId, sent.messageId);
    EXPECT_EQ(received.timestamp, sent.timestamp);
    expectScenesEqual(*sent.scene, *received.scene);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both binary strings, as
    // EXPECT_EQ would.
    EXPECT_TRUE(bytesOf(received) == bytes) << "written again to identical bytes";
  }
}

TEST(FullSceneTest, ADetachedSceneOutlivesTheBufferItWasReadFrom) {
  ms::ScenePtr kept;
  {
    mu::MemoryStream in(bytesOf(fullSetMessage()));
    ms::SetMessage received;
    received.deserialize(in);
    // This shares the scene rather than copying it, so the loops below change the very objects
    // that were read. They must run before the block ends, when the stream goes away.
    kept = received.scene;
    for (auto& e : kept->entities) e->detachArrays();
    for (auto& e : kept->extraEntities) e->detachArrays();
    // The loop variable is a reference so that the clone replaces the list's own pointer; with a
    // copy, the list would keep the object that was read.
    for (auto& a : kept->assets) a = a->clone();
    for (auto& c : kept->constraints) c = c->clone();
    for (auto& i : kept->instanceInfos) i->detachArrays();
    for (auto& p : kept->propertyInfos) p->value.makeOwned();
  }
  ms::SetMessage again;
  again.scene = kept;
  mu::MemoryStream in(bytesOf(again));
  ms::SetMessage reread;
  reread.deserialize(in);  // the hash still matches: nothing referred to the freed buffer
  expectScenesEqual(*kept, *reread.scene);
}

// Every message reader, fed the same bytes.
struct Reader {
  const char* name;
  std::function<void(std::istream&)> read;
};

// The message is made inside the lambda, so each read starts from a fresh one and a read that
// failed halfway leaves nothing behind for the next.
template <class M>
Reader readerOf(const char* name) {
  return {name, [](std::istream& in) {
            M message;
            message.deserialize(in);
          }};
}

const std::vector<Reader>& everyReader() {
  static const std::vector<Reader> readers = {
      readerOf<ms::SetMessage>("set"),           readerOf<ms::DeleteMessage>("delete"),
      readerOf<ms::FenceMessage>("fence"),       readerOf<ms::QueryMessage>("query"),
      readerOf<ms::ResponseMessage>("response"),
      {"scene", [](std::istream& in) { ms::Scene::read(in); }},
  };
  return readers;
}

// Runs `reader` on `bytes`: success or mu::ReadError; anything else fails the test.
void expectCleanRead(const Reader& reader, std::istream& in, const std::string& what) {
  // Success counts as clean too, since damaged bytes can still form a readable message. Other
  // standard exceptions, such as std::bad_alloc from a huge length, are reported without stopping
  // the remaining reads.
  try {
    reader.read(in);
  } catch (const mu::ReadError&) {
  } catch (const std::exception& e) {
    ADD_FAILURE() << reader.name << " on " << what << " threw " << e.what();
  }
}

TEST(FullSceneTest, EveryTruncationOfTheSetMessageFailsWithReadError) {
  const std::string bytes = bytesOf(fullSetMessage());
  for (const auto& kind : streamKinds()) {
    // Sizes run from 0 to one byte short of the whole, so even losing only the last byte must
    // throw. Each size reads a new prefix on each stream, so the cost grows with the square of the
    // message size.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
      auto in = kind.make(bytes.substr(0, size));
      ms::SetMessage message;
      EXPECT_THROW(message.deserialize(*in), mu::ReadError) << kind.name << " cut at " << size;
    }
  }
}

// Random bytes, random bytes behind a valid header, and the full set message with a few bytes
// changed: every reader either reads or throws mu::ReadError, on every kind of stream.
TEST(FullSceneTest, RandomAndDamagedInputFailsCleanly) {
  const std::string valid = bytesOf(fullSetMessage());
  // The seed is fixed and the standard defines this generator's sequence, so a failing input comes
  // back on the next run. Adding or moving a draw changes every input after it.
  std::mt19937 random(20);
  auto randomBytes = [&](std::size_t n) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(random());
    return s;
  };
  std::vector<std::string> inputs;
  // Lengths run from 0 to 199, so empty input can occur.
  for (int i = 0; i < 60; ++i) inputs.push_back(randomBytes(random() % 200));
  for (int i = 0; i < 60; ++i) inputs.push_back(valid.substr(0, 20) + randomBytes(random() % 200));
  for (int i = 0; i < 150; ++i) {
    std::string damaged = valid;
    for (int k = 0; k < 3; ++k) {
      // Positions start at 20, leaving the header whole so that the damage lands in the scene
      // data. Two draws may hit the same position, or write the byte already there, so an input
      // may have fewer than three changes or none.
      damaged[20 + random() % (valid.size() - 20)] = static_cast<char>(random());
    }
    inputs.push_back(damaged);
  }
  // 60 + 60 + 150 inputs, each through 6 readers on 3 streams, make 4860 reads.
  for (const auto& input : inputs) {
    for (const auto& reader : everyReader()) {
      for (const auto& kind : streamKinds()) {
        // The scene reader expects no message header, so it gets the input without its first 20
        // bytes. The minimum matters for short input: substr throws std::out_of_range when the
        // start is past the end, whereas 7 bytes give substr(7), an empty string. The std::string
        // makes the comparison one of text, not of pointers.
        const bool bareScene = reader.name == std::string("scene");
        auto in = kind.make(bareScene ? input.substr(std::min<std::size_t>(20, input.size()))
                                      : input);
        expectCleanRead(reader, *in, kind.name);
      }
    }
  }
}

}  // namespace
