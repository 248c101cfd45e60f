/*
 * Checks DeletedList, an ordered list of removed identifiers with at most one entry per path. Only
 * the path decides whether an entry is there already; the id is just carried along.
 */
#include "entity_manager/deleted_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Identifiers = std::vector<ms::Identifier>;

TEST(DeletedList, KeepsTheOrderOfRemovalAndOneEntryPerPath) {
  ms::DeletedList list;
  EXPECT_TRUE(list.empty());
  list.append({"/b", -1});
  list.append({"/a", 4});
  list.append({"/c", -1});
  list.append({"/b", 9});  // listed already: keeps its entry and place
  EXPECT_EQ(list.list(), (Identifiers{{"/b", -1}, {"/a", 4}, {"/c", -1}}));
  EXPECT_EQ(list.size(), 3u);
}

TEST(DeletedList, RemovingAPathKeepsTheOrderOfTheRest) {
  ms::DeletedList list;
  for (const char* path : {"/a", "/b", "/c", "/d"}) list.append({path, -1});
  EXPECT_FALSE(list.remove("/x"));
  EXPECT_FALSE(list.remove("/b/"));  // exactly the path, byte for byte
  EXPECT_TRUE(list.remove("/b"));
  EXPECT_FALSE(list.remove("/b"));
  // Taking out "/b" moved "/d" one place forward, and it must still be found there.
  EXPECT_TRUE(list.remove("/d"));
  EXPECT_EQ(list.list(), (Identifiers{{"/a", -1}, {"/c", -1}}));
  // Removed, then deleted once more: now the last one removed.
  list.append({"/b", 2});
  EXPECT_EQ(list.list(), (Identifiers{{"/a", -1}, {"/c", -1}, {"/b", 2}}));
}

TEST(DeletedList, ClearForgetsEveryPath) {
  ms::DeletedList list;
  list.append({"/a", -1});
  list.append({"/b", -1});
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(list.remove("/a"));
  // Gets a new entry with the new id; a path still remembered from before clear() would be taken
  // as listed already.
  list.append({"/b", 3});
  EXPECT_EQ(list.list(), (Identifiers{{"/b", 3}}));
}

}  // namespace
