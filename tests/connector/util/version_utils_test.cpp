#include "util/version_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/string_utils.h"

using namespace Zv;

TEST(VersionUtils, SplitsAtEachDotWithoutAnEmptyLastPart) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> parts;
  };
  const Case cases[] = {
      {u"", {}},
      {u"2", {u"2"}},
      {u"2.4.1", {u"2", u"4", u"1"}},
      {u"1.", {u"1"}},
      {u"1..2", {u"1", u"", u"2"}},
      {u".", {u""}},
      {u".5", {u"", u"5"}},
      {u"1.7.1-beta 3", {u"1", u"7", u"1-beta 3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitVersion(c.text), c.parts) << toUtf8(c.text);
}

TEST(VersionUtils, IsAtLeastComparesThePartsBothVersionsHaveAsNumbers) {
  struct Case {
    std::u16string version;
    std::u16string reference;
    bool atLeast;
  };
  const Case cases[] = {
      {u"2.4.1", u"2.4", true},
      {u"2.4", u"2.4", true},
      {u"2.3.9", u"2.4", false},
      {u"10", u"2.4", true},
      {u"1.10.0", u"1.7.1", true},
      {u"1.7.1", u"1.10.0", false},
      {u"2", u"2.4", true},     // only the common part is compared
      {u"2.4", u"2.4.9", true},
      {u"1", u"2.4", false},
      {u"2.0.0", u"2", true},
      {u"", u"2.4", true},      // an unreadable version keeps the newer form
      {u"beta", u"2.4", false}, // a part without a number counts as 0
      {u"2.x", u"2.0", true},
      {u"2.x", u"2.1", false},
      {u" 2.+4", u"2.4", true}, // leading blanks and a sign belong to the number
      {u"2.-4", u"2.0", false},
      {u"3rc1.0", u"3.0", true}, // what follows the digits is ignored
      {u"2..4", u"2.0.4", true},
      {u"99999999999999999999", u"2147483647", true}, // clamped, not wrapped
      {u"2147483647", u"99999999999999999999", true},
      {u"-99999999999999999999", u"-2147483648", true},
      {u"-99999999999999999999", u"0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isVersionAtLeast(c.version, c.reference), c.atLeast)
        << toUtf8(c.version) << " against " << toUtf8(c.reference);
  }
}

TEST(VersionUtils, CompareVersionsOrdersByNumberThenByLength) {
  struct Case {
    std::u16string version;
    std::u16string reference;
    int order;  // the sign of the comparison
  };
  const Case cases[] = {
      {u"1.7.1", u"1.7.2", -1},
      {u"1.7.2", u"1.7.1", 1},
      {u"1.10.0", u"1.7.1", 1},  // parts are numbers, not text
      {u"1.7.1", u"1.7.1", 0},
      {u"1.7.1.1", u"1.7.1", 1},
      {u"1.7.1.0", u"1.7.1", 1},  // equal common parts: the longer is the greater
      {u"1.7", u"1.7.1", -1},
      {u"2", u"1.7.1", 1},
      {u"1.7.1.", u"1.7.1", 0},   // a trailing dot adds no part
      {u"", u"0.0.1", -1},        // only isVersionAtLeast treats empty as new
      {u"", u"", 0},
  };
  for (const auto& c : cases) {
    const int order = compareVersions(c.version, c.reference);
    EXPECT_EQ((order > 0) - (order < 0), c.order) << toUtf8(c.version) << " against " << toUtf8(c.reference);
  }
}
