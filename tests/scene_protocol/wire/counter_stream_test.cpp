/*
 * Feeds a counting stream and a string stream the same mix of single characters and blocks, and
 * expects both to total 10000 bytes.
 */
#include "wire/counter_stream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

TEST(CounterStream, CountsWhatARealStreamReceives) {
  mu::CounterStream counter;
  std::ostringstream real;
  const std::string chunk = "0123456789abc";
  std::ostream* const outputs[] = {&counter, &real};
  for (std::ostream* out : outputs) {
    std::size_t sent = 0;
    for (int i = 0; sent < 10000; ++i) {
      if (i % 3 == 0) {
        out->put('x');
        sent += 1;
      } else {
        // Cuts the last block to end on 10000 exactly: 370 rounds of 27 bytes and one put leave 9.
        const std::size_t n = std::min(chunk.size(), 10000 - sent);
        out->write(chunk.data(), static_cast<std::streamsize>(n));
        sent += n;
      }
    }
    out->flush();
  }
  EXPECT_EQ(real.str().size(), 10000u);
  EXPECT_EQ(counter.size(), 10000u);
  EXPECT_TRUE(counter.good());
}
