#include "util/path_utils.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Zv;

namespace {

// Each case is written with Windows separators and run again with '/' in their place.
struct PathCase {
  std::u16string path;
  std::u16string fileName;
  std::u16string parentFolder;
};

const PathCase pathCases[] = {
    {u"C:\\a\\b.png", u"b.png", u"C:\\a"},
    {u"b.png", u"b.png", u"b.png"},
    {u"C:\\a\\b\\", u"", u"C:\\a"},
    {u"C:\\a\\b.zva", u"b.zva", u"C:\\a"},
    {u"", u"", u""},
    {u"\\", u"", u""},
};

std::u16string withSlashes(std::u16string text) {
  std::replace(text.begin(), text.end(), u'\\', u'/');
  return text;
}

}  // namespace

TEST(PathUtils, SplitsWithTheGivenSeparatorOnly) {
  for (const auto& c : pathCases) {
    EXPECT_EQ(fileNameOf(c.path, u'\\'), c.fileName);
    EXPECT_EQ(parentFolderOf(c.path, u'\\'), c.parentFolder);
    EXPECT_EQ(fileNameOf(withSlashes(c.path), u'/'), withSlashes(c.fileName));
    EXPECT_EQ(parentFolderOf(withSlashes(c.path), u'/'), withSlashes(c.parentFolder));
  }
  // A backslash is an ordinary character of a name on the platform's own paths.
  EXPECT_EQ(fileNameOf(u"/a/b\\c.png"), u"b\\c.png");
}

TEST(PathUtils, JoinPathAddsOneSeparator) {
  EXPECT_EQ(joinPath(u"C:\\a", u"b.png", u'\\'), u"C:\\a\\b.png");
  EXPECT_EQ(joinPath(u"C:\\a\\", u"b.png", u'\\'), u"C:\\a\\b.png");
  EXPECT_EQ(joinPath(u"/a", u"b.png"), u"/a/b.png");
}
