#include "os/guid.h"

#include <gtest/gtest.h>

// A random GUID is version 4 (the high nibble of data3) of the RFC 4122 variant (the two high bits
// of data4[0] are 10), and two of them differ.
TEST(Guid, IsARandomVersion4Guid) {
  const auto first = zv::os::createGuid();
  const auto second = zv::os::createGuid();
  ASSERT_TRUE(first && second);
  for (const auto& guid : {*first, *second}) {
    EXPECT_EQ(guid.data3 >> 12, 4);
    EXPECT_EQ(guid.data4[0] & 0xC0, 0x80);
  }
  EXPECT_FALSE(first->data1 == second->data1 && first->data2 == second->data2 && first->data4 == second->data4);
}
