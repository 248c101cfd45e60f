/*
 * Checks that formatWide expands %s, %c, %d and %% into a bounded UTF-16 buffer and returns the
 * full length of the text even when only a terminated prefix fits.
 */
#include "wxml/wide_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace wxml {
namespace {

std::u16string formatted(const char16_t* format, std::initializer_list<FormatArg> args) {
  // The filler is not NUL, so a missing terminator shows up in the check below.
  std::vector<char16_t> out(256, u'?');
  const std::size_t length = formatWide(out.data(), out.size(), format, args);
  EXPECT_LT(length, out.size());
  EXPECT_EQ(out[length], u'\0');
  return std::u16string(out.data(), length);
}

TEST(WideFormat, ConvertsStringsUnitsAndIntegers) {
  EXPECT_EQ(formatted(u"<%s>", {u"name"}), u"<name>");
  EXPECT_EQ(formatted(u"%c%c", {u'\u00e9', char16_t{0xD83D}}), u"\u00e9\xD83D");
  EXPECT_EQ(formatted(u"%d|%d|%d", {0, -42, INT_MAX}), u"0|-42|2147483647");
  // INT_MIN has no positive counterpart in int, so the digits cannot come from simply negating the
  // value.
  EXPECT_EQ(formatted(u"%d", {INT_MIN}), u"-2147483648");
  EXPECT_EQ(formatted(u"100%% %s", {u"sure"}), u"100% sure");
  EXPECT_EQ(formatted(u"[%s]", {static_cast<const char16_t*>(nullptr)}), u"[]");
  EXPECT_EQ(formatted(u"trailing %", {}), u"trailing %");
}

TEST(WideFormat, ReportsTheFullLengthWhenTheTextDoesNotFit) {
  char16_t out[6];
  // The full text has 2 + 6 = 8 units, but six slots hold only five and the NUL. A result equal to
  // or above the capacity therefore means truncation.
  EXPECT_EQ(formatWide(out, 6, u"ab%s", {u"cdefgh"}), 8u);
  EXPECT_EQ(std::u16string(out), u"abcde") << "a NUL-terminated prefix";

  EXPECT_EQ(formatWide(out, 6, u"abcdef", {}), 6u) << "no room for the NUL: does not fit";
  EXPECT_EQ(formatWide(out, 6, u"abcde", {}), 5u);
  EXPECT_EQ(std::u16string(out), u"abcde");
}

}  // namespace
}  // namespace wxml
