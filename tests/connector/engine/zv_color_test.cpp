/*
 * Checks how ZvColor reads a "#RRGGBB" text and how it refuses other input. Accepted texts are
 * compared channel by channel. Refused ones must throw std::invalid_argument, whose message starts
 * with the failed check and ends with the path of the defining file.
 */
#include "engine/zv_color.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace Zv;

TEST(ZvColor, ReadsEachChannelAsTwoHexDigitsOver255) {
  const struct {
    const char* text;
    int r, g, b;  // channel values before the division by 255
  } cases[] = {
      {"#ff8000", 255, 128, 0},
      {"#FF8000", 255, 128, 0},
      {"#000000", 0, 0, 0},
      {"#FFFFFF", 255, 255, 255},
      {"#0a0B0c", 10, 11, 12},
      {"#123456", 0x12, 0x34, 0x56},
      // Digits are not validated: other letters count their upper-case code minus 55.
      {"#GG0000", 16 * 16 + 16, 0, 0},
      {"#00zz00", 0, 35 * 16 + 35, 0},
  };
  // G is code 71, so it counts 16 and "GG" gives 16 * 16 + 16 = 272. Divided by 255 that exceeds
  // 1, so channels are not clamped.
  for (const auto& c : cases) {
    const ZvColor color(c.text);
    EXPECT_FLOAT_EQ(color.r, float(c.r) / 255.0f) << c.text;
    EXPECT_FLOAT_EQ(color.g, float(c.g) / 255.0f) << c.text;
    EXPECT_FLOAT_EQ(color.b, float(c.b) / 255.0f) << c.text;
  }
  EXPECT_EQ(ZvColor("#FF0000").r, 1.0f);
}

TEST(ZvColor, RejectsTextsThatAreNotColoursWithTheFailedCheck) {
  // Sixteen bytes without a terminator: the length count must stop at the end of the buffer.
  char unterminated[16];
  std::memset(unterminated, 'A', sizeof unterminated);
  unterminated[0] = '#';

  // The order of the checks matters: the empty text and "FF8000" also have the wrong length, but
  // must report the missing number sign.
  const struct {
    const char* label;
    const char* text;
    std::string check;
  } cases[] = {
      {"null", nullptr, "str == nullptr"},
      {"empty", "", "str[0] != '#'"},
      {"no number sign", "FF8000", "str[0] != '#'"},
      {"number sign later", "FF8000#", "str[0] != '#'"},
      {"too short", "#FF800", "strnlen_s(str, 16) != 7"},
      {"number sign only", "#", "strnlen_s(str, 16) != 7"},
      {"too long", "#FF8000AA", "strnlen_s(str, 16) != 7"},
      {"zero inside", "#FF\0" "8000", "strnlen_s(str, 16) != 7"},
      {"unterminated", unterminated, "strnlen_s(str, 16) != 7"},
  };
  for (const auto& c : cases) {
    try {
      ZvColor color(c.text);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << c.label << ": no exception";
    } catch (const std::invalid_argument& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.substr(0, message.find('\n')), c.check) << c.label;
    }
  }
}

TEST(ZvColor, MessageNamesTheFunctionAndTheDefiningFile) {
  std::string message;
  try {
    ZvColor color("#12");
  } catch (const std::invalid_argument& error) {
    message = error.what();
  }
  const std::string head =
      "strnlen_s(str, 16) != 7\nLine: __LINE__\tFunction: ZvColor::ZvColor\nFile: ";
  ASSERT_EQ(message.substr(0, head.size()), head);
  // All text after the head is taken as the path, so nothing may follow it in the message.
  const std::filesystem::path file = message.substr(head.size());
  EXPECT_TRUE(file.is_absolute()) << file;
  EXPECT_EQ(file.filename(), "zv_color.cpp");
  // Passes only where the source file still lies at the path named in the message.
  EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
}
