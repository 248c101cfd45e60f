// The session id's draw, fed with chosen generator outputs, so that its range is checked exactly
// rather than by chance, and without a standard distribution's library-chosen mapping.
#include "transport/async_scene_sender.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A 32-bit generator that always gives the same output (a draw that retried would never end).
struct ConstantBits {
  using result_type = std::uint32_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return 0xFFFFFFFF; }
  result_type operator()() const { return value; }
  result_type value;
};

TEST(SessionId, OneOutputScaledOntoZeroTo0x70000000) {
  // The high word of output * 0x70000001: 0 and 1 give 0 (1 * 0x70000001 stays below 2^32),
  // 0x80000000 * 0x70000001 = 0x38000000'80000000 gives half the range, 0xFFFFFFFF * 0x70000001
  // = 0x70000000'8FFFFFFF its top; 0x24924925 * 0x70000001 = 0x10000000'54924925 is the first
  // output that reaches 0x10000000, and one less (0x0FFFFFFF'E4924924) stays below it.
  const struct {
    std::uint32_t output;
    std::int32_t id;
  } cases[] = {{0, 0},
               {1, 0},
               {0x24924924, 0x0FFFFFFF},
               {0x24924925, 0x10000000},
               {0x80000000, 0x38000000},
               {0xFFFFFFFE, 0x70000000},
               {0xFFFFFFFF, 0x70000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    ConstantBits generator{c.output};
    EXPECT_EQ(ms::drawSessionId(generator), c.id);
  }
}

}  // namespace
