/*
 * Checks material properties and the materials that hold them. A property is a name, a type code
 * and a payload of raw bytes; the setters write type and payload together, while reading keeps
 * types and lengths they would not produce. A material adds an index, a label and on/off toggles,
 * and replaces properties by name. Payloads read from a memory stream are borrowed from its
 * buffer, so a clone has to copy them. Released materials return to a pool and must come back with
 * their defaults.
 */
#include "wire_bytes.h"

#include "wire/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using zv::test::WireBytes;
using zv::test::bytesOf;
using zv::test::serialized;

// Leaves type and payload at their defaults, so a test calls a setter next unless the name is all
// it needs.
ms::MaterialProperty named(std::string name) {
  ms::MaterialProperty property;
  property.name = std::move(name);
  return property;
}

TEST(MaterialProperty, StringPayloadKeepsItsZeroAndNeedsNoPadding) {
  ms::MaterialProperty property = named("KeyForFurniture");
  // The caller's count includes the closing zero: 11 letters and the zero make 12, which is
  // already a multiple of four.
  property.setString("No Material", 12);
  EXPECT_EQ(property.type, 6);
  EXPECT_EQ(bytesOf(property.payload), std::string("No Material\0", 12));
  EXPECT_EQ(serialized(property),
            WireBytes().str("KeyForFurniture").i32(6).u32(12).raw("No Material\0", 12).bytes());
}

TEST(MaterialProperty, SettersWriteTypeAndExactPayload) {
  ms::MaterialProperty property;
  property.setVector(1, 1, 1);
  EXPECT_EQ(property.type, 3);
  // Three values are given, but four floats are stored, the last one zero, so the payload is 16
  // bytes.
  EXPECT_EQ(bytesOf(property.payload), WireBytes().f32(1).f32(1).f32(1).f32(0).bytes());
  property.setInt(-2);
  EXPECT_EQ(property.type, 1);
  // The same property is used again on purpose: the four bytes must replace the vector's sixteen,
  // not just overwrite the first of them.
  EXPECT_EQ(bytesOf(property.payload), WireBytes().i32(-2).bytes());
  property.setFloat(0.5f);
  EXPECT_EQ(property.type, 2);
  EXPECT_EQ(bytesOf(property.payload), WireBytes().f32(0.5f).bytes());
}

TEST(MaterialProperty, UnknownTypeAndOddPayloadTravelUnchanged) {
  // Type 5 is not one that the setters used in these tests write, and seven bytes are no whole
  // number of words. The payload must keep its length of 7, with the padding byte left out of it.
  const std::string record = WireBytes().str("odd").i32(5).u32(7).raw("1234567").zeros(1).bytes();
  std::istringstream in(record);
  ms::MaterialProperty property;
  property.deserialize(in);
  EXPECT_EQ(property.type, 5);
  EXPECT_EQ(bytesOf(property.payload), "1234567");
  EXPECT_EQ(serialized(property), record);
}

TEST(Material, EmptyMaterialIsHeaderIndexLabelAndTwoZeroCounts) {
  auto material = ms::Material::create();
  material->name = "m";
  material->id = 0;
  EXPECT_EQ(serialized(*material),
            WireBytes().i32(4).str("m").i32(0).i32(0).str("").u32(0).u32(0).bytes());
}

TEST(Material, GoldenBytesWithAPropertyAndAToggle) {
  auto material = ms::Material::create();
  material->name = "No Material";
  material->id = 0;
  material->index = 2;
  material->label = "lbl";
  ms::MaterialProperty color = named("diffuse_color");
  color.setVector(1, 1, 1);
  material->setProperty(std::move(color));
  // A toggle is a padded name and a single byte, which is itself filled up to four with zeros.
  material->toggles.push_back({"on", 1});
  EXPECT_EQ(serialized(*material), WireBytes()
                                       .i32(4).str("No Material").i32(0)
                                       .i32(2).str("lbl")
                                       .u32(1).str("diffuse_color").i32(3).u32(16)
                                       .f32(1).f32(1).f32(1).f32(0)
                                       .u32(1).str("on").u8(1).zeros(3)
                                       .bytes());
}

TEST(Material, SetPropertyReplacesByNameInPlace) {
  auto material = ms::Material::create();
  ms::MaterialProperty first = named("type");
  first.setString("a", 2);
  material->setProperty(std::move(first));
  ms::MaterialProperty other = named("other");
  other.setInt(1);
  material->setProperty(std::move(other));
  // The new name counts up to its first zero byte.
  ms::MaterialProperty second = named(std::string("type\0", 5));
  second.setInt(9);
  material->setProperty(std::move(second));

  ASSERT_EQ(material->properties.size(), 2u);
  // The property keeps its place in front of "other" but takes the new type and payload: the
  // string's type 6 has become the integer's 1.
  EXPECT_EQ(material->properties[0].type, 1);
  EXPECT_EQ(bytesOf(material->properties[0].payload), WireBytes().i32(9).bytes());
  EXPECT_EQ(material->properties[1].name, "other");
}

TEST(Material, ChecksumCoversPayloadsNotNames) {
  auto a = ms::Material::create();
  auto b = ms::Material::create();
  ms::MaterialProperty pa = named("x");
  ms::MaterialProperty pb = named("y");
  pa.setFloat(2.0f);
  pb.setFloat(2.0f);
  a->setProperty(std::move(pa));
  b->setProperty(std::move(pb));
  EXPECT_EQ(a->checksum(), b->checksum());
  EXPECT_EQ(a->hash(), a->checksum());
  // Changing one bit of the payload is enough to change the sum, whereas the differing names above
  // did not.
  b->properties[0].payload[0] ^= 1;
  EXPECT_NE(a->checksum(), b->checksum());

  // index (as unsigned) + label words + payload words + toggle bytes.
  auto c = ms::Material::create();
  c->index = -1;
  c->label = std::string("\x01\x00\x00\x00\x07", 5);
  c->toggles.push_back({"t", 3});
  // The sum is 64 bits wide and does not wrap: 0xFFFFFFFF + 1 + 3 is 0x100000003. The label's
  // fifth byte, 07, makes no whole word and is left out.
  EXPECT_EQ(c->checksum(), std::uint64_t{0xFFFFFFFF} + 1 + 3);
}

// A clone outlives the stream buffer its source borrows its payloads from.
TEST(Material, CloneOwnsItsPayloads) {
  // Declared outside the block so that it is still there when the source, the read material and
  // the stream are gone.
  std::shared_ptr<ms::Asset> clone;
  {
    auto source = ms::Material::create();
    ms::MaterialProperty property = named("p");
    property.setString("text", 5);
    source->setProperty(std::move(property));
    auto in = std::make_unique<mu::MemoryStream>(serialized(*source));
    const auto read = zv::test::readAsset(*in);
    // Without a borrowed payload at the start, the check on the clone would pass even if cloning
    // copied nothing.
    ASSERT_TRUE(static_cast<ms::Material&>(*read).properties[0].payload.isView());
    clone = read->clone();
    // Frees the buffer, so a clone that still pointed into it would be reading released memory
    // below.
    in.reset();
  }
  const auto& material = static_cast<const ms::Material&>(*clone);
  EXPECT_FALSE(material.properties[0].payload.isView());
  EXPECT_EQ(bytesOf(material.properties[0].payload), std::string("text\0", 5));
}

TEST(Material, ReleasedMaterialComesBackWithDefaults) {
  ms::Material* pointer = nullptr;
  {
    auto material = ms::Material::create();
    material->name = "m";
    material->id = 5;
    material->index = 1;
    material->label = "l";
    material->setProperty(named("p"));
    material->toggles.push_back({"t", 1});
    pointer = material.get();
  }
  // The block above dropped the only owner and so released the material; create() takes that same
  // object from the pool, as the next check confirms before the fields are compared.
  auto material = ms::Material::create();
  ASSERT_EQ(material.get(), pointer);
  EXPECT_TRUE(material->equals(ms::Material()));
}

}  // namespace
