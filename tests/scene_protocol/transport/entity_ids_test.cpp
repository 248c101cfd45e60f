#include "transport/entity_ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kTop = std::numeric_limits<std::int32_t>::max();

struct Case {
  const char* name;
  std::vector<std::string> heldFirst;  // assigned from 1 on before the jump
  std::vector<std::string> forgotten;  // then forgotten
  std::int32_t lastId;                 // the jump
  std::vector<std::string> paths;      // assigned after it
  std::vector<std::int32_t> ids;       // what they get
};

// The count goes on past the jump, wraps from 2^31 - 1 to 1 (never 0 or below) and skips every
// id a held path still has; a forgotten path's id is free again.
TEST(EntityIds, WrapAtTheTopAndSkipTheIdsOfHeldPaths) {
  const Case cases[] = {
      {"the first ids", {}, {}, 0, {"/a", "/b", "/c"}, {1, 2, 3}},
      {"up to the top", {}, {}, kTop - 2, {"/a", "/b"}, {kTop - 1, kTop}},
      {"past the top", {}, {}, kTop - 1, {"/a", "/b", "/c"}, {kTop, 1, 2}},
      {"at the top", {}, {}, kTop, {"/a"}, {1}},
      {"held ids skipped", {"/1", "/2", "/3"}, {"/2"}, kTop, {"/x", "/y", "/z"}, {2, 4, 5}},
      {"a run of held ids", {"/1", "/2", "/3", "/4"}, {}, kTop - 1, {"/x", "/y"}, {kTop, 5}},
      {"a held path keeps its id", {"/1", "/2"}, {}, kTop, {"/2", "/x", "/1"}, {2, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ms::EntityIds ids;
    for (const std::string& path : c.heldFirst) ids.assign(path);
    for (const std::string& path : c.forgotten) ids.forget(path);
    ids.setLastId(c.lastId);
    std::vector<std::int32_t> given;
    for (const std::string& path : c.paths) given.push_back(ids.assign(path));
    EXPECT_EQ(given, c.ids);
  }
}

TEST(EntityIds, ForgettingLetsThePathGoAndNothingElse) {
  ms::EntityIds ids;
  EXPECT_EQ(ids.assign("/a"), 1);
  EXPECT_EQ(ids.assign("/b"), 2);
  ids.forget("/a");
  ids.forget("/never");
  EXPECT_FALSE(ids.holds("/a"));
  EXPECT_EQ(ids.find("/a"), 0);
  EXPECT_EQ(ids.find("/b"), 2);
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids.assign("/a"), 3);  // a new path, after the last id handed out
  EXPECT_EQ(ids.lastId(), 3);
}

}  // namespace
