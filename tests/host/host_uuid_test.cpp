/*
 * Checks how the host writes ids as text and where new ids come from: the system, a stream started
 * from a seed, or a scripted list served ahead of that stream. The id service is shared by the
 * whole process, so the fixture puts it back on the system source after each test.
 */
#include "host_uuid.h"

#include <gtest/gtest.h>

#include <set>

#include "host_utf8.h"

using cinema::Uuid;

namespace {

std::string created() {
  Uuid id;
  EXPECT_TRUE(id.CreateId());
  return cinema::utf8Of(id.ToString());
}

}  // namespace

class HostUuid : public testing::Test {
 protected:
  void TearDown() override { cinema::uuidService().useSystem(); }
};

TEST_F(HostUuid, TextIsUpperCaseHexadecimalInGroupsOfEightFourFourFourTwelve) {
  const Uuid id(Uuid::Bytes{0x0F, 0x8F, 0xAD, 0x5B, 0xD9, 0xCB, 0x46, 0x9F, 0xA1, 0x65, 0x70, 0x86, 0x77, 0x28, 0x95, 0x0E});
  EXPECT_EQ(cinema::utf8Of(id.ToString()), "0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(cinema::utf8Of(Uuid().ToString()), "00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(Uuid().IsEmpty());
  EXPECT_FALSE(id.IsEmpty());
}

TEST_F(HostUuid, ASeedGivesTheSameVersionFourIdsEveryTime) {
  cinema::uuidService().seed(0);
  // SplitMix64 from state 0 draws E220A8397B1DCDAF then 6E789E6AA1B965F4; the version and
  // variant bits are then set.
  EXPECT_EQ(created(), "E220A839-7B1D-4DAF-AE78-9E6AA1B965F4");
  // In the id above, the version turned the third group from CDAF into 4DAF, and the variant
  // turned the top bits of 6E from 01 into 10, giving AE.
  const std::string second = created();

  cinema::uuidService().seed(0);
  EXPECT_EQ(created(), "E220A839-7B1D-4DAF-AE78-9E6AA1B965F4");
  EXPECT_EQ(created(), second);
  cinema::uuidService().seed(1);
  EXPECT_NE(created(), "E220A839-7B1D-4DAF-AE78-9E6AA1B965F4");
}

TEST_F(HostUuid, ScriptedIdsComeFirstInOrderThenTheSeededStream) {
  const Uuid first(Uuid::Bytes{0xA1, 0xB2});
  const Uuid second(Uuid::Bytes{0xC3, 0xD4});
  cinema::uuidService().seed(0);
  cinema::uuidService().script({first, second});
  Uuid id;
  ASSERT_TRUE(id.CreateId());
  EXPECT_EQ(id, first);
  ASSERT_TRUE(id.CreateId());
  EXPECT_EQ(id, second);
  // Scripted ids draw nothing from the seeded stream, so the third id is still the seed's first.
  EXPECT_EQ(created(), "E220A839-7B1D-4DAF-AE78-9E6AA1B965F4");
}

TEST_F(HostUuid, SystemIdsAreDistinctVersionFourIds) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string text = created();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4') << text;
    // Index 19 is the first digit of the fourth group (8+1+4+1+4+1); its top two bits are 10,
    // which leaves 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 100u);
}
