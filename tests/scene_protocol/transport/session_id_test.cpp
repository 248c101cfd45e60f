// The session id's draw, fed with chosen generator outputs, so that its range is checked exactly
// rather than by chance.
#include "transport/async_scene_sender.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A 32-bit generator that always gives the same output.
struct ConstantBits {
  using result_type = std::uint32_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return 0xFFFFFFFF; }
  result_type operator()() const { return value; }
  result_type value;
};

TEST(SessionId, IsDrawnFromZeroTo0x70000000) {
  // The draw scales the generator's 32 bits onto the range's 0x70000001 values, taking the high
  // word of output * 0x70000001: 0x80000000 * 0x70000001 = 0x38000000'80000000 gives half the
  // range, 0xFFFFFFFF * 0x70000001 = 0x70000000'8FFFFFFF its top, and 1 gives 0.
  const struct {
    std::uint32_t output;
    std::int32_t id;
  } cases[] = {{1, 0}, {0x80000000, 0x38000000}, {0xFFFFFFFF, 0x70000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    ConstantBits generator{c.output};
    EXPECT_EQ(ms::drawSessionId(generator), c.id);
  }
}

}  // namespace
