#include "session/renderer_version.h"

#include <gtest/gtest.h>

#include "util/string_utils.h"

namespace {

TEST(RendererVersion, NumberOfVersionTexts) {
  struct Case {
    std::string text;
    int64_t number;
  };
  const Case cases[] = {
      {"", 0},
      {"2", 2000000000000},
      {"2.3.0.0", 2000300000000},
      {"2.7", 2000700000000},
      {"2.2.9.9999", 2000200099999},
      {"1.2.3.4.5", 1000200030004},       // a fifth part adds nothing
      {"2.12345.0.0", 2999900000000},     // clamped, not spilled into the first part
      {"2.0.0.99999999999999999999", 2000000009999},  // far beyond 32 bits: clamped
      {"2.x.3", 2000000030000},           // a part without digits counts 0
      {"3.1beta.2", 3000100020000},       // leading digits only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Zv::rendererVersionNumber(Zv::utf8ToWide(c.text)), c.number) << c.text;
  }
}

TEST(RendererVersion, LongTextIsParsedWhole) {
  std::string text = "2.7.1.3";
  for (int i = 0; i < 200; ++i) text += ".9";
  EXPECT_EQ(Zv::rendererVersionNumber(Zv::utf8ToWide(text)), 2000700010003);
}

}  // namespace
