// The status line's setters from several threads against the main thread's drawing, for
// ThreadSanitizer: every field is read and written under its lock, and redraws requested off the
// main thread reach the area only through the main-thread queue.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host_utf8.h"
#include "main_thread_queue.h"
#include "ui/status_user_area.h"

namespace Zv {
namespace {

TEST(StatusAreaRace, SettersOnFourThreadsWhileTheMainThreadDrawsAThousandFrames) {
  cinema::MainThreadQueue& queue = cinema::GetMainThreadQueue();
  ZvStatusUserArea area;
  area.setSize(320, 24);

  std::atomic<bool> stop{false};
  std::atomic<int> started{0};
  std::vector<std::thread> setters;
  for (int t = 0; t < 4; ++t) {
    setters.emplace_back([&, t] {
      ++started;
      for (int i = 0; !stop.load(); ++i) {
        area.setState((t + i) % 4);
        area.setText(cinema::stringOf("thread " + std::to_string(t) + " step " + std::to_string(i)));
        area.setDetail(cinema::stringOf(std::string(static_cast<size_t>(i % 40), 'd')));
      }
    });
  }
  while (started.load() < 4) std::this_thread::yield();

  int frames = 0;
  for (; frames < 1000; ++frames) {
    queue.drain();
    area.draw();
    ASSERT_EQ(area.drawCalls().size(), 9u);
  }
  stop = true;
  for (std::thread& setter : setters) setter.join();

  queue.drain();
  EXPECT_EQ(frames, 1000);
  EXPECT_EQ(queue.pending(), 0u);
  EXPECT_EQ(area.detailLength(), cinema::String(area.detail()).GetCStringLen());
}

}  // namespace
}  // namespace Zv
