// One sample of every asset and constraint kind through the readers: round trips over each kind
// of stream, every truncated prefix, huge counts and trailing bytes.
#include "wire_bytes.h"

#include "../wire/one_way_stream.h"
#include "wire/memory_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>
#include <vector>

namespace {

using zv::test::serialized;
using zv::test::setBytes;

// A record of either family, read back through its family's factory.
struct Sample {
  const char* label;
  // Each sample built below sets exactly one of asset and constraint. A null asset sends bytes()
  // and readBack to the constraint, so a sample with both null would dereference a null pointer.
  std::shared_ptr<ms::Asset> asset;
  std::shared_ptr<ms::Constraint> constraint;
  // Offsets of the uint32 counts and lengths in the written record.
  std::vector<std::size_t> countOffsets;

  std::string bytes() const { return asset ? serialized(*asset) : serialized(*constraint); }
};

// What one read gave: its bytes when written again, and whether it equals the sample.
struct ReadBack {
  // Kept as an owned string rather than the object itself, since what was read may still borrow
  // from the stream's buffer, which the caller is free to destroy.
  std::string bytes;
  bool equal;
  // Compares dynamic classes: typeid looks through the base references, so a factory that built a
  // sibling class for the type code shows here even if equals accepted it.
  bool sameClass;
};

ReadBack readBack(const Sample& sample, std::istream& in) {
  if (sample.asset) {
    const auto read = zv::test::readAsset(in);
    return {serialized(*read), read->equals(*sample.asset), typeid(*read) == typeid(*sample.asset)};
  }
  const auto read = zv::test::readConstraint(in);
  return {serialized(*read), read->equals(*sample.constraint),
          typeid(*read) == typeid(*sample.constraint)};
}

// Builds fresh objects on each call, so one test's changes can't reach another. Offsets count from
// the type code at 0, which puts the length of the name or path at 4. They follow from the exact
// strings and arrays used here: a change that alters a padded length shifts the offsets after it,
// and these must then be recomputed.
std::vector<Sample> samples() {
  std::vector<Sample> all;

  auto file = ms::acquire<ms::FileAsset>();
  file->name = "f.bin";
  file->id = 1;
  setBytes(file->data, "0123456789");
  // The name length at 4 and eight bytes for the padded "f.bin" end at 16; the four-byte id
  // follows, which puts the data count at 20.
  all.push_back({"file", file, nullptr, {4, 20}});

  auto material = ms::Material::create();
  material->name = "m";
  material->id = 1;
  material->label = "lbl";
  ms::MaterialProperty property;
  property.name = "p";
  property.setInt(5);
  material->setProperty(std::move(property));
  material->toggles.push_back({"t", 1});
  all.push_back({"material", material, nullptr, {4, 20, 28, 32, 44, 52, 56}});

  auto clip = ms::acquire<ms::AnimationClip>();
  clip->name = "c";
  clip->id = 2;
  auto animation = ms::acquire<ms::Animation>();
  animation->entityType = 1;
  animation->path = "/A";
  auto curve = ms::acquire<ms::AnimationCurve>();
  curve->name = "x";
  curve->dataType = 4;
  curve->dataFlags = 3;
  setBytes(curve->data, std::string(32, '\x05'));
  animation->curves.push_back(curve);
  clip->animations.push_back(animation);
  all.push_back({"animation", clip, nullptr, {4, 20, 28, 36, 40, 48}});

  auto texture = ms::acquire<ms::Texture>();
  texture->name = "t";
  texture->params = {1, -2, 3, 4};
  setBytes(texture->data, "abcdefghijk");
  all.push_back({"texture", texture, nullptr, {4, 32}});

  auto audio = ms::acquire<ms::Audio>();
  audio->name = "a";
  audio->params = {44100, 2, 16};
  setBytes(audio->data, "pcm-bytes");
  all.push_back({"audio", audio, nullptr, {4, 28}});

  const std::vector<std::shared_ptr<ms::Constraint>> basics = {
      ms::acquire<ms::AimConstraint>(), ms::acquire<ms::PositionConstraint>(),
      ms::acquire<ms::RotationConstraint>(), ms::acquire<ms::ScaleConstraint>()};
  const char* labels[] = {"aim", "position", "rotation", "scale"};
  // These four kinds share one layout: the path takes 8 bytes from offset 4, so the source count
  // is at 12 and the length of the first source at 16.
  for (std::size_t i = 0; i < basics.size(); ++i) {
    basics[i]->path = "/a";
    basics[i]->sources = {"/s"};
    all.push_back({labels[i], nullptr, basics[i], {4, 12, 16}});
  }

  auto parent = ms::acquire<ms::ParentConstraint>();
  parent->path = "/a";
  parent->sources = {"/s"};
  parent->parentRecords.resize(2);
  // Gives the two records fourteen distinct words, seven in each: i = 8 lands in record 1, word 1,
  // with value 24. A swapped or skipped word therefore changes the bytes.
  for (std::uint32_t i = 0; i < 14; ++i) parent->parentRecords[i / 7].words[i % 7] = i * 3;
  all.push_back({"parent", nullptr, parent, {4, 12, 16, 24}});
  return all;
}

using StreamMaker = std::function<std::unique_ptr<std::istream>(const std::string&)>;

const std::vector<std::pair<const char*, StreamMaker>>& streamKinds() {
  static const std::vector<std::pair<const char*, StreamMaker>> kinds = {
      {"copying", [](const std::string& b) { return std::make_unique<std::istringstream>(b); }},
      {"memory", [](const std::string& b) { return std::make_unique<mu::MemoryStream>(b); }},
      {"one-way", [](const std::string& b) { return std::make_unique<zv::test::OneWayStream>(b); }},
  };
  return kinds;
}

TEST(RecordWire, EveryKindRoundTripsToIdenticalBytesOverEveryStream) {
  for (const Sample& sample : samples()) {
    const std::string bytes = sample.bytes();
    for (const auto& [streamLabel, make] : streamKinds()) {
      // The four bytes after the record catch a reader that runs past its end: rest starts as
      // zeros, so a short read can't match "TAIL".
      auto in = make(bytes + "TAIL");
      const ReadBack read = readBack(sample, *in);
      EXPECT_EQ(read.bytes, bytes) << sample.label << " over " << streamLabel;
      EXPECT_TRUE(read.equal) << sample.label << " over " << streamLabel;
      EXPECT_TRUE(read.sameClass) << sample.label;
      std::string rest(4, '\0');
      in->read(rest.data(), 4);
      EXPECT_EQ(rest, "TAIL") << sample.label << ": trailing bytes stay unread";
    }
  }
}

TEST(RecordWire, EveryTruncatedPrefixThrowsReadError) {
  for (const Sample& sample : samples()) {
    const std::string bytes = sample.bytes();
    for (const auto& [streamLabel, make] : streamKinds()) {
      // Stops one byte short of the whole record, which would read successfully. Length 0 leaves
      // even the type code unreadable.
      for (std::size_t length = 0; length < bytes.size(); ++length) {
        auto in = make(bytes.substr(0, length));
        EXPECT_THROW(readBack(sample, *in), mu::ReadError)
            << sample.label << " over " << streamLabel << ", " << length << " bytes";
      }
    }
  }
}

TEST(RecordWire, HugeCountsThrowReadErrorBeforeAllocating) {
  for (const Sample& sample : samples()) {
    const std::string bytes = sample.bytes();
    for (std::size_t offset : sample.countOffsets) {
      // As signed 32-bit values these are -1, the largest positive one and 16,777,216. The last
      // gives no hint through its sign, so it has to be refused because the input holds far fewer
      // bytes.
      for (std::uint32_t huge : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x01000000u}) {
        std::string damaged = bytes;
        std::memcpy(damaged.data() + offset, &huge, 4);
        for (const auto& [streamLabel, make] : streamKinds()) {
          auto in = make(damaged);
          EXPECT_THROW(readBack(sample, *in), mu::ReadError)
              << sample.label << " count at " << offset << " over " << streamLabel;
        }
      }
    }
  }
}

TEST(RecordWire, ClonesAreEqualAndOwnEverything) {
  for (const Sample& sample : samples()) {
    // Read from a memory stream so the source's arrays are views of the stream's buffer.
    auto in = std::make_unique<mu::MemoryStream>(sample.bytes());
    std::string cloneBytes;
    if (sample.asset) {
      const auto read = zv::test::readAsset(*in);
      const auto clone = read->clone();
      // Destroys the stream before the clone is compared and written, so a clone that still viewed
      // its buffer would read freed memory.
      in.reset();
      EXPECT_TRUE(clone->equals(*sample.asset)) << sample.label;
      cloneBytes = serialized(*clone);
    } else {
      const auto read = zv::test::readConstraint(*in);
      const auto clone = read->clone();
      in.reset();
      EXPECT_TRUE(clone->equals(*sample.constraint)) << sample.label;
      cloneBytes = serialized(*clone);
    }
    EXPECT_EQ(cloneBytes, sample.bytes()) << sample.label;
  }
}

TEST(RecordWire, ReadingIntoARecycledObjectReplacesEveryField) {
  for (const Sample& sample : samples()) {
    if (!sample.asset) continue;
    // A larger object of the same class first, then the sample read into it.
    std::istringstream in(sample.bytes());
    std::int32_t code = 0;
    // Takes the type code off the stream first, because deserialize starts at the field after it.
    ms::read(in, code);
    // The clone brings the sample's class and contents; the name is then made to differ, and
    // reading has to shrink it back.
    const auto target = sample.asset->clone();
    target->name = "a much longer name than before";
    target->deserialize(in);
    EXPECT_TRUE(target->equals(*sample.asset)) << sample.label;
  }
}

}  // namespace
