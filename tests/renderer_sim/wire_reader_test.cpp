// The bounds-checked decoder of the stream primitives and of the ".zvmesh" file form.
#include "wire_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "wire_bytes.h"
#include "zvmesh_decoder.h"

using nlohmann::json;
using zv::sim::ArrayDetail;
using zv::sim::WireError;
using zv::sim::WireReader;
using zv::test::WireBytes;

namespace {

// A file with one material, one instance and two meshes, the second used by no instance.
WireBytes smallZvmesh() {
  // The translation 5, 6, 7 stands in elements 12 to 14. Its three values differ from each other
  // and from the ones and zeros, so a decoder that transposed the matrix or shifted it by an
  // element would show up in the comparison.
  const std::vector<float> matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  // The records follow each other without separators: version, header text, then counted
  // materials, instances and meshes. A mesh is its name and five counted arrays: positions,
  // normals, uvs, extra bytes and indices. The counts are of elements, not vertices or bytes, so
  // the triangle's three corners are written as 9 floats. An empty array is its zero count alone,
  // which is why the second mesh ends in five zeros.
  return WireBytes()
      .i32(11)
      .wstr(u"{\"triangleCount\":1}")
      .i32(1).wstr(u"Red").wstr(u"<M/>")
      .i32(1).wstr(u"Tri").wstr(u"Red").floats(matrix)
      .i32(2)
      .wstr(u"Tri").i32(9).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).i32(0).i32(6).floats({0, 0, 1, 0, 0, 1})
      .i32(2).bytes({0xAB, 0xCD}).i32(3).ints({0, 1, 2})
      .wstr(u"Unused").i32(0).i32(0).i32(0).i32(0).i32(0);
}

}  // namespace

// The reads must come in the order of the bytes, since each one starts where the one before
// stopped. A read that took a wrong number of bytes would therefore spoil the values after it as
// well.
TEST(WireReader, DecodesTheGoldenBytesOfEveryPrimitive) {
  // A count gives elements, not bytes: "Ab" has count 2 and takes four bytes after it. Numbers
  // have their low byte first, so -2.5, which is 0xC0200000 as a float, stands as 00 00 20 C0.
  const std::vector<uint8_t> golden = {
      0x07, 0x00, 0x00, 0x00,                                      // int32 7
      0xFE, 0xFF, 0xFF, 0xFF,                                      // int32 -2
      0x00, 0x00, 0x80, 0x3F,                                      // float 1.0
      0x02, 0x00, 0x00, 0x00, 0x41, 0x00, 0x62, 0x00,              // wide "Ab"
      0x00, 0x00, 0x00, 0x00,                                      // wide ""
      0x02, 0x00, 0x00, 0x00, 0xE4, 0x00, 0x3D, 0xD8,              // wide U+00E4, then a lone high surrogate
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xC0,              // float array {-2.5}
      0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F,  // int32 array {1, INT32_MAX}
      0x03, 0x00, 0x00, 0x00, 0x0A, 0x0B, 0x0C,                    // byte array
  };
  WireReader reader(golden, "golden");
  EXPECT_EQ(reader.readInt32(), 7);
  EXPECT_EQ(reader.readInt32(), -2);
  EXPECT_EQ(reader.readFloat(), 1.0f);
  EXPECT_EQ(reader.readWideString(), u"Ab");
  EXPECT_EQ(reader.readText(), "");
  // readText gives UTF-8, unlike readWideString: U+00E4 becomes C3 A4, and 0xD83D, with no low
  // surrogate behind it, becomes EF BF BD.
  EXPECT_EQ(reader.readText(), "\xC3\xA4\xEF\xBF\xBD");  // the lone surrogate becomes U+FFFD
  EXPECT_EQ(reader.readFloatArray(), std::vector<float>{-2.5f});
  EXPECT_EQ(reader.readInt32Array(), (std::vector<int32_t>{1, std::numeric_limits<int32_t>::max()}));
  EXPECT_EQ(reader.readByteArray(), (std::vector<uint8_t>{0x0A, 0x0B, 0x0C}));
  // Passes only if the nine reads used up exactly the 59 bytes above.
  EXPECT_NO_THROW(reader.expectEnd());
}

TEST(WireReader, RefusesCountsThatAreNegativeOrReachPastTheEnd) {
  struct Case {
    const char* name;
    WireBytes bytes;
    // A plain function pointer is enough here because the lambdas in the table capture nothing.
    void (*read)(WireReader&);
    const char* errorPart;
  };
  // The huge counts are chosen around 32-bit arithmetic. 0x7FFFFFFF units of two bytes need
  // 4294967294 bytes, more than an int32 holds. 0x40000000 floats need 2^32 bytes, which would
  // wrap to 0 in 32 bits and seem to fit. The short matrix offers 60 of its 64 bytes, and the last
  // case passes its negative count as an argument, so it needs no input at all.
  const Case cases[] = {
      {"negative string", WireBytes().i32(-1), [](WireReader& r) { r.readWideString(); }, "negative wide string count"},
      {"huge string", WireBytes().i32(0x7FFFFFFF), [](WireReader& r) { r.readWideString(); }, "needs 4294967294 bytes"},
      {"negative floats", WireBytes().i32(-5), [](WireReader& r) { r.readFloatArray(); }, "negative float array"},
      {"huge floats", WireBytes().i32(0x40000000).f32(1), [](WireReader& r) { r.readFloatArray(); }, "float block"},
      {"huge ints", WireBytes().i32(1 << 30), [](WireReader& r) { r.readInt32Array(); }, "int32 block"},
      {"negative bytes", WireBytes().i32(INT32_MIN), [](WireReader& r) { r.readByteArray(); }, "negative byte array"},
      {"short matrix", WireBytes().floats(std::vector<float>(15, 1)), [](WireReader& r) { r.readMatrix(); }, "matrix"},
      {"negative block", WireBytes(), [](WireReader& r) { r.readFloats(-1); }, "negative float block"},
  };
  for (const auto& c : cases) {
    WireReader reader(c.bytes.data(), "test bytes");
    // Caught by hand rather than with EXPECT_THROW, because the message is checked as well as the
    // type.
    try {
      c.read(reader);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const WireError& error) {
      EXPECT_NE(std::string(error.what()).find(c.errorPart), std::string::npos) << c.name << ": " << error.what();
      // rfind with position 0 can match only at the very start, so this asks that the name given
      // to the reader leads the message.
      EXPECT_EQ(std::string(error.what()).rfind("test bytes: ", 0), 0u) << error.what();
    }
  }
}

// These overloads take the count from the caller instead of from the stream, and set the vector to
// exactly that many elements, whatever it held before.
TEST(WireReader, ReadsBlocksIntoTheStorageItIsGiven) {
  const auto bytes = WireBytes().floats({1, 2, 3, 4}).floats({5, 6}).ints({7, 8, 9}).bytes({0xAB});
  WireReader reader(bytes.data(), "blocks");
  std::vector<float> floats;
  reader.readFloats(4, floats);
  EXPECT_EQ(floats, (std::vector<float>{1, 2, 3, 4}));
  const float* storage = floats.data();
  reader.readFloats(2, floats);  // a smaller block keeps the storage
  EXPECT_EQ(floats, (std::vector<float>{5, 6}));
  EXPECT_EQ(floats.data(), storage);
  // Longer than the block and filled with -1, so that both a leftover tail and an element that was
  // not overwritten would be seen.
  std::vector<int32_t> ints = {-1, -1, -1, -1, -1};
  reader.readInt32s(3, ints);
  EXPECT_EQ(ints, (std::vector<int32_t>{7, 8, 9}));
  std::vector<uint8_t> extra = {1, 2};
  EXPECT_THROW(reader.readBytes(2, extra), WireError);  // only one byte is left
  EXPECT_EQ(extra, (std::vector<uint8_t>{1, 2}));       // and nothing was changed
  // The failed read must not have moved the reader either: the one remaining byte is still there
  // to be read.
  reader.readBytes(1, extra);
  EXPECT_EQ(extra, std::vector<uint8_t>{0xAB});
  EXPECT_NO_THROW(reader.expectEnd());
}

TEST(ZvmeshDecoder, DecodesEveryRecordOfTheFile) {
  // The byte buffer is a temporary that is gone after this statement, so the decoded file has to
  // hold its own copies of what the checks below look at.
  const auto file = zv::sim::decodeZvmesh(smallZvmesh().data());
  EXPECT_EQ(toJson(file, ArrayDetail::Full), json::parse(R"({
    "formatVersion": 11, "header": {"triangleCount": 1},
    "materials": [{"name": "Red", "xml": "<M/>"}],
    "instances": [{"mesh": "Tri", "material": "Red", "matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1]}],
    "meshes": [{"name": "Tri", "positions": [0,0,0, 1,0,0, 0,1,0], "normals": [], "uvs": [0,0, 1,0, 0,1],
                "extraCount": 2, "indices": [0,1,2]},
               {"name": "Unused", "positions": [], "normals": [], "uvs": [], "extraCount": 0, "indices": []}]})"));
  // Even at full detail the JSON gives the extra bytes only as a count, so their values are
  // checked on the decoded struct.
  EXPECT_EQ(file.meshes[0].extra, (std::vector<uint8_t>{0xAB, 0xCD}));
}

TEST(ZvmeshDecoder, ShowsMeshArraysAsCountsOrAPreview) {
  std::vector<float> many(30);
  // Each value equals its index, so the preview below shows which elements were picked: the first
  // six of thirty.
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<float>(i);
  const auto bytes = WireBytes().i32(11).wstr(u"{}").i32(0).i32(0).i32(1)
                         .wstr(u"Big").i32(30).floats(many).i32(0).i32(0).i32(0).i32(0);
  const auto file = zv::sim::decodeZvmesh(bytes.data());
  EXPECT_EQ(toJson(file, ArrayDetail::Counts)["meshes"][0],
            json::parse(R"({"name": "Big", "positionCount": 30, "normalCount": 0, "uvCount": 0, "extraCount": 0,
                            "indexCount": 0})"));
  const json preview = toJson(file, ArrayDetail::Preview)["meshes"][0];
  EXPECT_EQ(preview["positions"], json::parse("[0, 1, 2, 3, 4, 5]"));
  // The count beside a preview is that of the whole array, not of the six values shown.
  EXPECT_EQ(preview["positionCount"], 30);
}

// A header that does not parse is no decoding error. Its text comes out under another key, and
// "header" is left out, so a user of the JSON can tell the two cases apart by the key.
TEST(ZvmeshDecoder, KeepsAHeaderThatIsNotJsonAsText) {
  const auto bytes = WireBytes().i32(11).wstr(u"not json").i32(0).i32(0).i32(0);
  const json out = toJson(zv::sim::decodeZvmesh(bytes.data()), ArrayDetail::Full);
  EXPECT_EQ(out["headerText"], "not json");
  EXPECT_FALSE(out.contains("header"));
}

TEST(ZvmeshDecoder, EveryTruncatedPrefixFailsCleanly) {
  // auto without a reference copies the vector. A reference would dangle, since the builder it
  // belongs to is a temporary.
  const auto whole = smallZvmesh().data();
  for (size_t length = 0; length < whole.size(); ++length) {
    // The span ends at the cut, although the rest of the file lies right behind it in memory.
    // Length 0 lacks even the version, and the longest prefix lacks one byte of the last count.
    const std::span<const uint8_t> prefix(whole.data(), length);
    EXPECT_THROW(zv::sim::decodeZvmesh(prefix), WireError) << "prefix of " << length << " bytes";
  }
}

TEST(ZvmeshDecoder, RefusesBytesAfterTheLastMesh) {
  auto bytes = smallZvmesh();
  // The explicit size of 1 is what adds the zero byte.
  bytes.raw("\0", 1);
  try {
    zv::sim::decodeZvmesh(bytes.data());
    ADD_FAILURE() << "no error";
  } catch (const WireError& error) {
    // The offset reported is that of the first surplus byte, which is the length of the file
    // before the byte was added, hence the size less one.
    EXPECT_STREQ(error.what(), ("1.zvmesh: 1 unexpected bytes after the end at byte " +
                                std::to_string(bytes.size() - 1)).c_str());
  }
}

TEST(ZvmeshDecoder, RefusesARecordCountLargerThanTheFile) {
  // Two billion materials announced, none present: refused without reserving room for them.
  const auto bytes = WireBytes().i32(11).wstr(u"{}").i32(0x7FFFFFFF);
  // 0x7FFFFFFF is the largest positive int32, so a check for negative counts alone would let it
  // through.
  EXPECT_THROW(zv::sim::decodeZvmesh(bytes.data()), WireError);
}
