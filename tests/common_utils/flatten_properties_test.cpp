/*
 * Checks the text that each kind of analytics property is turned into before it is sent as a
 * parameter. One test compares a whole property map with the expected strings; the other switches
 * the process to a locale with a decimal comma and checks that floats still use a point.
 */
#include "flatten_properties.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "child_process.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace Zv {
namespace {

// Floats get six decimals, booleans become "1" or "0", and string lists become compact JSON, with
// inner quotes escaped and "[]" for an empty list.
TEST(FlattenProperties, WritesEveryKindAsTabled) {
  const AnalyticsProperties properties = {
      {"text", std::string("linkstream")},
      {"negative", int32_t{-3}},
      {"zero", int32_t{0}},
      {"largest", int32_t{2147483647}},
      {"smallest", int32_t{-2147483647 - 1}},
      {"quarter", 0.25f},
      {"tenth", 0.1f},
      {"large", 16777216.0f},
      {"negativeFloat", -1.5f},
      {"yes", true},
      {"no", false},
      {"one", std::vector<std::string>{"x"}},
      {"none", std::vector<std::string>{}},
      {"quoted", std::vector<std::string>{"a \"b\"", "c"}},
  };
  const GaParams expected = {
      {"text", "linkstream"},   {"negative", "-3"},          {"zero", "0"},
      {"largest", "2147483647"}, {"smallest", "-2147483648"}, {"quarter", "0.250000"},
      {"tenth", "0.100000"},    {"large", "16777216.000000"}, {"negativeFloat", "-1.500000"},
      {"yes", "1"},             {"no", "0"},                 {"one", R"(["x"])"},
      {"none", "[]"},           {"quoted", R"(["a \"b\"","c"])"},
  };
  EXPECT_EQ(flattenProperties(properties), expected);
}

// Builds a locale whose decimal separator is a comma (glibc's localedef, from a source holding
// only LC_NUMERIC) in `folder`, and switches LC_NUMERIC to it. False when that is not possible.
bool useDecimalCommaLocale(const zv::test::TempDir& folder) {
  const std::string source = folder.write("comma.src",
                                          "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                                          "END LC_NUMERIC\n");
  // A child that cannot be run, for example where localedef is not installed, makes the test skip
  // instead of fail.
  try {
    // Exit status 1 only reports the categories the source leaves out.
    zv::test::runChild({"/usr/bin/localedef", "--quiet", "-c", "-i", source, "-f", "ANSI_X3.4-1968",
                        folder / "xx_XX"});
  } catch (const std::exception&) {
    return false;
  }
  return std::setlocale(LC_NUMERIC, "xx_XX") != nullptr;
}

TEST(FlattenProperties, FloatTextIgnoresTheProcessLocale) {
  zv::test::TempDir folder;
  // glibc searches LOCPATH for locale folders, so it must be set before setlocale can find "xx_XX"
  // in the temporary directory.
  zv::test::ScopedEnv localePath("LOCPATH", folder.str());
  if (!useDecimalCommaLocale(folder)) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  char printed[32];
  // Control sample: printf follows LC_NUMERIC, so its comma proves that the locale was active when
  // flattenValue ran.
  std::snprintf(printed, sizeof printed, "%f", 1.5);
  const std::string underLocale = printed;
  const std::string flattened = flattenValue(1.5f);
  // The locale is process-wide. It is put back before the assertions, since a failed ASSERT would
  // return early and leave the comma in force for later tests.
  std::setlocale(LC_NUMERIC, "C");

  ASSERT_EQ(underLocale, "1,500000") << "the locale is really in force";
  EXPECT_EQ(flattened, "1.500000");
}

}  // namespace
}  // namespace Zv
