/*
 * Writes through the console functions while a ConsoleCapture is alive, then checks the text,
 * stream, order and drop count it recorded.
 */
#include "os/console.h"

#include <gtest/gtest.h>

#include <string>

using zv::os::ConsoleCapture;
using zv::os::ConsoleStream;

TEST(ConsoleCapture, RecordsBothStreamsInOrder) {
  ConsoleCapture console;
  zv::os::consoleOut("out");
  zv::os::consoleErr("err");
  const auto lines = console.lines();
  // A wrong count ends the test here, which keeps the indexing below in range.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].stream, ConsoleStream::Out);
  EXPECT_EQ(lines[0].text, "out");
  EXPECT_EQ(lines[1].stream, ConsoleStream::Err);
  EXPECT_EQ(lines[1].text, "err");
  EXPECT_EQ(console.droppedLines(), 0u);
}

// A long run keeps only the most recent lines and counts the ones it dropped.
TEST(ConsoleCapture, KeepsTheLastLinesAndCountsTheDroppedOnes) {
  ConsoleCapture console(3);
  for (int i = 0; i < 5; ++i) zv::os::consoleOut("line " + std::to_string(i));
  const auto lines = console.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "line 2");
  EXPECT_EQ(lines[2].text, "line 4");
  EXPECT_EQ(console.droppedLines(), 2u);
  EXPECT_FALSE(console.contains("line 1"));
  EXPECT_TRUE(console.contains("line 2"));
  EXPECT_EQ(ConsoleCapture::defaultKeptLines, 1000u);
}
