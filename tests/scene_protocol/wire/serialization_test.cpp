/*
 * Pins the binary encoding of scene messages byte by byte and checks that the readers accept it
 * from three kinds of input stream. A table pairs a writer lambda with a reader lambda and the
 * expected hex text, and one loop runs each entry against each kind of input. A composite sample,
 * written by writeSample and taken back by readSample in the same order, drives the truncation and
 * byte-counting tests. Other tests hand crafted bytes or counts to single readers and writers to
 * pin limits, borrowing, list handling and refusal before any output. The maximum message size
 * outlives a single stream, so the test that lowers it does so through a scope object that puts it
 * back.
 */
#include "wire/serialization.h"

#include "hex_text.h"
#include "one_way_stream.h"
#include "wire/counter_stream.h"
#include "wire/memory_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The wire functions take these plain float structs directly and emit the components in
// declaration order: Vec2{1, -2} becomes 00 00 80 3F 00 00 00 C0.
struct Vec2 {
  float x, y;
};
struct Vec3 {
  float x, y, z;
  // Compares the floats exactly, which suits the tests because they use small whole numbers that a
  // float holds without rounding.
  bool operator==(const Vec3&) const = default;
};
struct Quat {
  float x, y, z, w;
};
struct Mat4 {
  float m[16];
};

// A record of a single kind, as instance infos and property infos are.
struct Record {
  std::int32_t id = 0;
  std::string name;
  // Writes the id, then the name with its length in front. There are no field tags, so deserialize
  // must read the same fields in the same order.
  void serialize(std::ostream& out) const {
    ms::write(out, id);
    ms::writeString(out, name);
  }
  void deserialize(std::istream& in) {
    ms::read(in, id);
    ms::readString(in, name);
  }
  // Has the shape readList expects of its factory: it takes the stream and returns a shared
  // object. If a read throws halfway, the partly filled record is released with the exception.
  static std::shared_ptr<Record> read(std::istream& in) {
    auto record = std::make_shared<Record>();
    record->deserialize(in);
    return record;
  }
};

using zv::test::hex;

// Runs a writer against an in-memory stream and returns the raw bytes. The string can hold zero
// bytes, so its size() is the encoded length.
std::string written(const std::function<void(std::ostream&)>& write) {
  std::ostringstream out;
  write(out);
  return out.str();
}

// The three kinds of input a reader meets: a buffer it may borrow from, a seekable copying stream,
// and a stream that can neither seek nor tell its length.
enum class Input { Memory, Seekable, OneWay };
const Input kInputs[] = {Input::Memory, Input::Seekable, Input::OneWay};

// Gives each call a new stream positioned at the first byte, so one read never affects the next.
// The switch names each enumerator, and the nullptr after it is reached only by a value outside
// the enum.
std::unique_ptr<std::istream> open(Input kind, const std::string& bytes) {
  switch (kind) {
    case Input::Memory: return std::make_unique<mu::MemoryStream>(bytes);
    case Input::Seekable: return std::make_unique<std::istringstream>(bytes);
    case Input::OneWay: return std::make_unique<zv::test::OneWayStream>(bytes);
  }
  return nullptr;
}
const char* name(Input kind) {
  return kind == Input::Memory ? "memory" : kind == Input::Seekable ? "seekable" : "one-way";
}

// peek() returns an int, so a data byte of FF is not mistaken for the end. It does not consume
// anything, but reaching the end sets eofbit on the stream.
bool atEnd(std::istream& in) { return in.peek() == std::char_traits<char>::eof(); }

// Yields (1, 0, -1), (2, 0, -2) and (3, 0, -3). Written as an array this is a 4-byte count and 3 *
// 12 bytes, 40 in all.
mu::AlignedArray<Vec3> threePoints() {
  mu::AlignedArray<Vec3> points;
  for (float f : {1.0f, 2.0f, 3.0f}) points.push_back({f, 0.0f, -f});
  return points;
}

std::string identityMatrixHex() {
  std::string text;
  for (int i = 0; i < 16; ++i) {
    // (r, c) sits at 4r + c, so the diagonal is at 0, 5, 10 and 15
    text += i % 5 == 0 ? "00 00 80 3F" : "00 00 00 00";
    // The separator goes between values only, because the result is compared as whole text with
    // the output of hex().
    if (i != 15) text += ' ';
  }
  return text;
}

// The write function is run once for the hex comparison and once more per kind of input, so it
// must produce the same bytes on each call.
struct GoldenCase {
  const char* what;
  std::function<void(std::ostream&)> write;
  std::function<void(std::istream&)> readBack;  // reads and checks the value
  // Holds upper-case hex pairs separated by single spaces, the form hex() returns, not the raw
  // bytes.
  std::string bytes;
};

// The expected texts fix the format: the low byte comes first, a boolean fills four bytes, and
// strings, byte blocks and arrays start with a 4-byte count. Strings and byte blocks are filled up
// with zeros to a multiple of four, so "abc" gets one zero byte and "abcd" gets none.
std::vector<GoldenCase> goldenCases() {
  using S = std::string;
  return {
      {"int32", [](auto& o) { ms::write(o, std::int32_t{-2}); },
       [](auto& i) { std::int32_t v; ms::read(i, v); EXPECT_EQ(v, -2); }, "FE FF FF FF"},
      {"uint32", [](auto& o) { ms::write(o, std::uint32_t{0x01020304}); },
       [](auto& i) { std::uint32_t v; ms::read(i, v); EXPECT_EQ(v, 0x01020304u); }, "04 03 02 01"},
      {"int64", [](auto& o) { ms::write(o, std::int64_t{0x0102030405060708}); },
       [](auto& i) { std::int64_t v; ms::read(i, v); EXPECT_EQ(v, 0x0102030405060708); },
       "08 07 06 05 04 03 02 01"},
      {"uint64", [](auto& o) { ms::write(o, std::uint64_t{0xFFFFFFFF00000001}); },
       [](auto& i) { std::uint64_t v; ms::read(i, v); EXPECT_EQ(v, 0xFFFFFFFF00000001u); },
       "01 00 00 00 FF FF FF FF"},
      {"float", [](auto& o) { ms::write(o, 1.0f); },
       [](auto& i) { float v; ms::read(i, v); EXPECT_EQ(v, 1.0f); }, "00 00 80 3F"},
      {"float2", [](auto& o) { ms::write(o, Vec2{1.0f, -2.0f}); },
       [](auto& i) { Vec2 v; ms::read(i, v); EXPECT_EQ(v.y, -2.0f); }, "00 00 80 3F 00 00 00 C0"},
      {"float3", [](auto& o) { ms::write(o, Vec3{1.0f, 2.0f, 3.0f}); },
       [](auto& i) { Vec3 v; ms::read(i, v); EXPECT_EQ(v, (Vec3{1, 2, 3})); },
       "00 00 80 3F 00 00 00 40 00 00 40 40"},
      {"quaternion", [](auto& o) { ms::write(o, Quat{0, 0, 0, 1}); },
       [](auto& i) { Quat q; ms::read(i, q); EXPECT_EQ(q.w, 1.0f); },
       "00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F"},
      {"matrix",
       [](auto& o) { ms::write(o, Mat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}); },
       [](auto& i) { Mat4 m; ms::read(i, m); EXPECT_EQ(m.m[15], 1.0f); }, identityMatrixHex()},
      {"true", [](auto& o) { ms::write(o, true); },
       [](auto& i) { bool v = false; ms::read(i, v); EXPECT_TRUE(v); }, "01 00 00 00"},
      {"false", [](auto& o) { ms::write(o, false); },
       [](auto& i) { bool v = true; ms::read(i, v); EXPECT_FALSE(v); }, "00 00 00 00"},
      {"empty string", [](auto& o) { ms::writeString(o, ""); },
       [](auto& i) { S s = "old"; ms::readString(i, s); EXPECT_EQ(s, ""); }, "00 00 00 00"},
      {"string abc", [](auto& o) { ms::writeString(o, "abc"); },
       [](auto& i) { S s; ms::readString(i, s); EXPECT_EQ(s, "abc"); }, "03 00 00 00 61 62 63 00"},
      {"string of 4", [](auto& o) { ms::writeString(o, "abcd"); },
       [](auto& i) { S s; ms::readString(i, s); EXPECT_EQ(s, "abcd"); }, "04 00 00 00 61 62 63 64"},
      {"byte block of 5",
       [](auto& o) {
         // Five bytes need three zeros of padding to reach eight. The count in front stays 5,
         // which is how the reader knows that the zeros are not data.
         mu::AlignedArray<std::uint8_t> b;
         for (std::uint8_t v = 1; v <= 5; ++v) b.push_back(v);
         ms::writeBytes(o, b);
       },
       [](auto& i) {
         mu::AlignedArray<std::uint8_t> b;
         ms::readBytes(i, b);
         EXPECT_EQ(S(b.cbegin(), b.cend()), S("\1\2\3\4\5"));
       },
       "05 00 00 00 01 02 03 04 05 00 00 00"},
      {"three float3", [](auto& o) { ms::writeArray(o, threePoints()); },
       [](auto& i) {
         mu::AlignedArray<Vec3> p;
         ms::readArray(i, p);
         // On a mismatch this returns from the lambda only, which is enough to keep p[2] from
         // being read out of range.
         ASSERT_EQ(p.size(), 3u);
         EXPECT_EQ(p[2], (Vec3{3, 0, -3}));
       },
       "03 00 00 00 00 00 80 3F 00 00 00 00 00 00 80 BF 00 00 00 40 00 00 00 00 00 00 00 C0 "
       "00 00 40 40 00 00 00 00 00 00 40 C0"},
      {"empty array", [](auto& o) { ms::writeArray(o, mu::AlignedArray<std::int32_t>()); },
       [](auto& i) {
         mu::AlignedArray<std::int32_t> a;
         ms::readArray(i, a);
         EXPECT_TRUE(a.empty());
       },
       "00 00 00 00"},
      {"string list", [](auto& o) { ms::writeStrings(o, {"a", ""}); },
       [](auto& i) {
         // The target starts with three entries, so the read has to shrink it to two and replace
         // the old texts, not append to them.
         std::vector<S> t{"x", "y", "z"};
         ms::readStrings(i, t);
         EXPECT_EQ(t, (std::vector<S>{"a", ""}));
       },
       "02 00 00 00 01 00 00 00 61 00 00 00 00 00 00 00"},
      {"object list",
       [](auto& o) {
         // The entry follows the count with nothing in between: 1, then id 7, then length 2, then
         // "ab" and two zeros.
         auto r = std::make_shared<Record>();
         r->id = 7;
         r->name = "ab";
         ms::writeList(o, std::vector<std::shared_ptr<Record>>{r});
       },
       [](auto& i) {
         std::vector<std::shared_ptr<Record>> list;
         ms::readList(i, list, Record::read);
         ASSERT_EQ(list.size(), 1u);
         EXPECT_EQ(list[0]->id, 7);
         EXPECT_EQ(list[0]->name, "ab");
       },
       "01 00 00 00 07 00 00 00 02 00 00 00 61 62 00 00"},
  };
}

// One of everything, for the truncation and trailing-byte checks.
void writeSample(std::ostream& out) {
  // The whole sample takes 112 bytes: 4 + 4 for the number and flag, 8 + 12 for the strings, 40
  // for the points, 8 for the byte block, 28 for the list and 8 for the last number.
  ms::write(out, std::int32_t{4});
  ms::write(out, true);
  // "name" needs no padding while "xyzzy" needs three zeros, so the truncation test also cuts
  // inside padding.
  ms::writeString(out, "name");
  ms::writeString(out, "xyzzy");
  ms::writeArray(out, threePoints());
  mu::AlignedArray<std::uint8_t> bytes;
  bytes.push_back(9);
  ms::writeBytes(out, bytes);
  auto record = std::make_shared<Record>();
  record->name = "r";
  // The same record appears twice and is written out in full each time, 12 bytes per entry.
  ms::writeList(out, std::vector<std::shared_ptr<Record>>{record, record});
  ms::write(out, std::uint64_t{1});
}

// Mirrors writeSample call for call; a change to one needs the same change in the other. The
// values are dropped, since callers only care whether it throws and where the stream stands
// afterwards.
void readSample(std::istream& in) {
  std::int32_t type;
  bool flag;
  std::string a, b;
  mu::AlignedArray<Vec3> points;
  mu::AlignedArray<std::uint8_t> bytes;
  std::vector<std::shared_ptr<Record>> list;
  std::uint64_t tail;
  ms::read(in, type);
  ms::read(in, flag);
  ms::readString(in, a);
  ms::readString(in, b);
  ms::readArray(in, points);
  ms::readBytes(in, bytes);
  ms::readList(in, list, Record::read);
  ms::read(in, tail);
}

// Restores the maximum message size when a test changed it.
struct MaxMessageSizeScope {
  // The initializer saves the old limit before the body replaces it. Swapping the two would save
  // the new limit and restore nothing.
  explicit MaxMessageSizeScope(std::uint64_t bytes) : previous(mu::maxMessageSize()) {
    mu::setMaxMessageSize(bytes);
  }
  // Runs on an early return from a failed ASSERT as well, so a lowered limit does not leak into
  // later tests.
  ~MaxMessageSizeScope() { mu::setMaxMessageSize(previous); }
  std::uint64_t previous;
};

}  // namespace

TEST(Serialization, EveryPrimitiveWritesItsGoldenBytesAndReadsBackFromEveryInput) {
  for (const GoldenCase& c : goldenCases()) {
    EXPECT_EQ(hex(written(c.write)), c.bytes) << c.what;
    for (Input kind : kInputs) {
      SCOPED_TRACE(std::string(c.what) + " from " + name(kind));
      auto in = open(kind, written(c.write));
      c.readBack(*in);
      // Catches a reader that leaves padding behind: after "abc" the closing zero byte must have
      // been consumed too.
      EXPECT_TRUE(atEnd(*in));
    }
  }
}

TEST(Serialization, ABooleanIsTrueOnItsFirstByteAndConsumesAllFour) {
  // The length 8 is given because the literal contains zero bytes. The first word is true although
  // its other three bytes are not zero, and the second shows that a first byte of 2 counts as true
  // just as 1 does.
  mu::MemoryStream in(std::string("\x01\xAA\xBB\xCC\x02\x00\x00\x00", 8));
  bool first = false, second = false;
  ms::read(in, first);
  ms::read(in, second);
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_EQ(in.remaining(), 0u);
}

TEST(Serialization, EveryTruncatedPrefixThrowsAndTheFullInputReadsExactly) {
  const std::string sample = written(writeSample);
  for (Input kind : kInputs) {
    // Tries each cut from 0 to 111 bytes, so the input ends inside counts, values, padding and
    // list entries alike.
    for (std::size_t length = 0; length < sample.size(); ++length) {
      auto in = open(kind, sample.substr(0, length));
      EXPECT_THROW(readSample(*in), mu::ReadError) << name(kind) << " prefix " << length;
    }
    // The extra bytes expose a reader that fetches ahead. On the one-way stream such bytes could
    // not be put back, and the four read below would no longer be "tail".
    auto in = open(kind, sample + "tail");
    EXPECT_NO_THROW(readSample(*in)) << name(kind);
    std::string rest(4, '\0');
    in->read(rest.data(), 4);
    EXPECT_EQ(rest, "tail") << name(kind);  // nothing read past the sample
  }
}

TEST(Serialization, HugeCountsThrowBeforeAnythingLargeIsAllocated) {
  struct Targets {
    mu::AlignedArray<Vec3> points;
    mu::AlignedArray<std::uint8_t> bytes;
    std::string text;
    std::vector<std::shared_ptr<Record>> list;
    std::vector<std::string> texts;
    // Adds up capacities rather than sizes, so memory that was reserved but never filled counts
    // too. The list[0] inside sizeof is not evaluated, so an empty list is fine here.
    std::uint64_t heldBytes() const {
      return points.capacity() * sizeof(Vec3) + bytes.capacity() + text.capacity() +
             list.capacity() * sizeof(list[0]) + texts.capacity() * sizeof(std::string);
    }
  };
  const std::vector<std::function<void(std::istream&, Targets&)>> readers = {
      [](auto& in, Targets& t) { ms::readArray(in, t.points); },
      [](auto& in, Targets& t) { ms::readBytes(in, t.bytes); },
      [](auto& in, Targets& t) { ms::readString(in, t.text); },
      [](auto& in, Targets& t) { ms::readList(in, t.list, Record::read); },
      [](auto& in, Targets& t) { ms::readStrings(in, t.texts); },
  };
  // The first two counts are above 2^31 - 1, the third is the largest that fits, and the last two
  // are moderate counts that the 64 bytes behind them still cannot satisfy.
  for (std::uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x04000000u, 0x00100000u}) {
    std::string input(reinterpret_cast<const char*>(&count), 4);
    // Read as a string length, four of these bytes give 0x01010101, about 16.8 million, so the
    // first entry of a string list also claims far more than there is.
    input += std::string(64, '\x01');
    for (Input kind : kInputs) {
      for (std::size_t r = 0; r < readers.size(); ++r) {
        // Each reader gets empty targets, so the memory measured afterwards comes from this one
        // read.
        Targets targets;
        auto in = open(kind, input);
        EXPECT_THROW(readers[r](*in, targets), mu::ReadError)
            << name(kind) << " reader " << r << " count " << count;
        // Allows one read step of growth, plus 1024 bytes for small fixed costs such as the inline
        // capacity of an empty std::string.
        EXPECT_LE(targets.heldBytes(), mu::kReadStep + 1024) << name(kind) << " reader " << r;
      }
    }
  }
}

TEST(Serialization, CountsAreRefusedWithTextsThatSayWhy) {
  struct Case {
    std::uint32_t count;
    std::uint64_t elementSize;
    const char* text;
  };
  // Each case passes the checks before its own. 0x7FFFFFFF is an allowed count, but times 12 it is
  // about 25.8 billion bytes; 3 * 4 is a modest 12 bytes, but only 8 follow the count.
  for (const Case& c : {Case{0x80000000u, 1, "[SceneSync] count above 2^31 - 1 in the input"},
                        Case{0x7FFFFFFFu, 12, "[SceneSync] count exceeds the maximum message size"},
                        Case{3, 4, "[SceneSync] count runs past the end of the input"}}) {
    mu::MemoryStream in(std::string(reinterpret_cast<const char*>(&c.count), 4) + "12345678");
    try {
      mu::readCount(in, c.elementSize);
      ADD_FAILURE() << c.text;
    } catch (const mu::ReadError& error) {
      EXPECT_STREQ(error.what(), c.text);
    }
  }
  // The braces matter: with parentheses this line would declare a function instead of a stream.
  mu::MemoryStream empty{std::string()};
  std::int32_t value = 5;
  EXPECT_THROW(ms::read(empty, value), std::runtime_error);
  // A failed read leaves the caller's variable as it was.
  EXPECT_EQ(value, 5);
}

TEST(Serialization, TheMaximumMessageSizeBoundsStreamsThatCannotTellTheirLength) {
  mu::AlignedArray<Vec3> points;
  // 100 points take 1200 bytes, more than the limit of 1000 set below. The input itself is
  // complete, so only the limit can cause the refusal.
  points.resize(100);
  const std::string input = written([&](std::ostream& out) { ms::writeArray(out, points); });
  MaxMessageSizeScope limit(1000);
  zv::test::OneWayStream in(input);
  mu::AlignedArray<Vec3> read;
  EXPECT_THROW(ms::readArray(in, read), mu::ReadError);
  // Zero capacity shows that the count was refused before any memory was reserved for it.
  EXPECT_EQ(read.capacity(), 0u);
}

TEST(Serialization, ArraysBorrowFromAMemoryStreamAndCopyFromOtherStreams) {
  const std::string bytes = written([](std::ostream& out) { ms::writeArray(out, threePoints()); });
  auto memory = std::make_unique<mu::MemoryStream>(bytes);
  // Skips the 4-byte count, so this is the address of the first element, which a borrowed view
  // must point at.
  const char* first = memory->position() + 4;
  mu::AlignedArray<Vec3> view;
  ms::readArray(*memory, view);
  EXPECT_TRUE(view.isView());
  EXPECT_EQ(reinterpret_cast<const char*>(view.cdata()), first);

  std::shared_ptr<const char> keep = memory->buffer();
  memory.reset();  // the buffer lives on through `keep`
  EXPECT_EQ(view[1], (Vec3{2, 0, -2}));
  view.at(1).x = 20;  // the first write copies
  EXPECT_FALSE(view.isView());
  // The buffer still equals the original bytes, so the change of x to 20 went to the array's own
  // copy.
  EXPECT_EQ(std::memcmp(keep.get(), bytes.data(), bytes.size()), 0);

  std::istringstream copying(bytes);
  mu::AlignedArray<Vec3> owned;
  ms::readArray(copying, owned);
  EXPECT_FALSE(owned.isView());
  EXPECT_EQ(owned[1], (Vec3{2, 0, -2}));
}

TEST(Serialization, AMisalignedMemoryStreamIsCopiedRatherThanBorrowed) {
  const std::string bytes =
      "X" + written([](std::ostream& out) { ms::writeArray(out, threePoints()); });
  auto owner = std::make_shared<const std::string>(bytes);
  // The shared pointer owns the whole string but points one byte into it. Behind the 4-byte count
  // the floats then start at an odd address, where they cannot be viewed in place as Vec3.
  mu::MemoryStream in(std::shared_ptr<const char>(owner, owner->data() + 1), bytes.size() - 1);
  mu::AlignedArray<Vec3> points;
  ms::readArray(in, points);
  EXPECT_FALSE(points.isView());
  EXPECT_EQ(points[2], (Vec3{3, 0, -3}));
}

TEST(Serialization, ListReadsResizeTheTargetToTheCountRead) {
  auto listOf = [](int n) {
    std::vector<std::shared_ptr<Record>> list;
    for (int i = 0; i < n; ++i) list.push_back(std::make_shared<Record>());
    return list;
  };
  // Covers both directions: five held entries cut to two, and two held entries grown to five.
  for (auto [held, count] : {std::pair{5, 2}, std::pair{2, 5}}) {
    auto source = listOf(count);
    for (int i = 0; i < count; ++i) source[i]->id = 100 + i;
    const std::string bytes = written([&](std::ostream& out) { ms::writeList(out, source); });
    auto target = listOf(held);
    // Copies the pointers, which keeps the old objects alive. Otherwise a new record could be
    // given a freed address and the comparison below would fail by chance.
    const auto old = target;
    mu::MemoryStream in(bytes);
    ms::readList(in, target, Record::read);
    ASSERT_EQ(target.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(target[i]->id, 100 + i);
      if (i < held) {
        EXPECT_NE(target[i], old[i]);  // replaced by a freshly read object
      }
    }
  }
}

TEST(Serialization, AListEntryThatCannotBeMadeOrWrittenFailsInsteadOfDesynchronising) {
  const std::string bytes = written([](std::ostream& out) {
    ms::write(out, std::uint32_t{1});
    ms::write(out, 9);
  });
  mu::MemoryStream in(bytes);
  std::vector<std::shared_ptr<Record>> list;
  // The factory returns null without reading anything. Storing that entry would leave the stream
  // before its bytes, and whatever is read next would start in the wrong place.
  EXPECT_THROW(ms::readList(in, list, [](std::istream&) { return std::shared_ptr<Record>(); }),
               mu::ReadError);

  mu::CounterStream out;
  EXPECT_THROW(ms::writeList(out, std::vector<std::shared_ptr<Record>>{nullptr}),
               std::invalid_argument);
  // Not even the count went out, so the entries are checked before the first write.
  EXPECT_EQ(out.size(), 0u);
}

TEST(Serialization, WritersRefuseMoreThan2To31Minus1ElementsBeforeWritingAnything) {
  static const Vec3 one{};
  mu::AlignedArray<Vec3> huge;
  // 0x80000000 is one more than the largest permitted count.
  huge.borrow(&one, 0x80000000u);  // never read: the count alone is refused
  mu::CounterStream out;
  EXPECT_THROW(ms::writeArray(out, huge), std::length_error);
  const std::string_view hugeText(reinterpret_cast<const char*>(&one), 0x80000000u);
  EXPECT_THROW(ms::writeString(out, hugeText), std::length_error);
  EXPECT_EQ(out.size(), 0u);
}

TEST(Serialization, TheCounterStreamCountsExactlyTheBytesAMessageWrites) {
  mu::CounterStream counter;
  writeSample(counter);
  counter.flush();
  // Compares two separate runs of writeSample, which works because it writes the same bytes each
  // time.
  EXPECT_EQ(counter.size(), written(writeSample).size());
}
