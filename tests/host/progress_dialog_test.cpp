#include "progress_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <ostream>
#include <thread>
#include <vector>

#include "main_thread_queue.h"

using namespace std::chrono_literals;
using cinema::ProgressDialog;

namespace {

// A dialog whose worker runs `body`, and whose layout or initial values can be made to fail.
class ScriptedDialog final : public ProgressDialog {
 public:
  explicit ScriptedDialog(std::function<void(ScriptedDialog&)> body = {}) : body_(std::move(body)) {}

  bool CreateLayout() override { return layoutOk; }
  bool InitValues() override { return valuesOk; }
  void Main() override {
    ++workerRuns;
    workerThread = std::this_thread::get_id();
    if (body_) body_(*this);
  }

  bool layoutOk = true;
  bool valuesOk = true;
  int workerRuns = 0;
  std::thread::id workerThread;

 private:
  std::function<void(ScriptedDialog&)> body_;
};

// One stage the driver saw: the progress, and whether it was called on the main thread.
struct Seen {
  double percent;
  bool onMainThread;
  bool operator==(const Seen&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.percent << (seen.onMainThread ? " on the main thread" : " elsewhere");
  }
};

// The driver is process-wide: every test starts and ends without one.
class ProgressDialogTest : public testing::Test {
 protected:
  void SetUp() override { cinema::setProgressDriver({}); }
  void TearDown() override { cinema::setProgressDriver({}); }

  // Installs a driver that records what it sees, then calls `act` (may be empty).
  void recordStages(std::function<void(ProgressDialog&, double)> act = {}) {
    cinema::setProgressDriver([this, act](ProgressDialog& dialog, double percent) {
      seen.push_back({percent, cinema::GeIsMainThread()});
      if (act) act(dialog, percent);
    });
  }

  std::vector<Seen> seen;  // written by the driver on the main thread only
};

}  // namespace

TEST_F(ProgressDialogTest, OpenRunsTheWorkerOnItsOwnThreadAndReturnsOnceItHasFinished) {
  bool finished = false;
  ScriptedDialog dialog([&](ScriptedDialog&) { finished = true; });
  EXPECT_TRUE(dialog.Open(-2, -2));
  EXPECT_EQ(dialog.workerRuns, 1);
  EXPECT_TRUE(finished);
  EXPECT_NE(dialog.workerThread, std::this_thread::get_id());
  EXPECT_FALSE(dialog.TestBreak());
}

TEST_F(ProgressDialogTest, TheDriverSeesTheOpeningAndEveryProgressInOrderClampedOnTheMainThread) {
  recordStages();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> set{0.25, -0.5, 0.75, 1.5, nan, 1.0};
  ScriptedDialog dialog([&](ScriptedDialog& self) {
    for (const double percent : set) self.SetPercent(percent);
  });
  EXPECT_TRUE(dialog.Open(-2, -2));
  EXPECT_EQ(seen, (std::vector<Seen>{{0.0, true}, {0.25, true}, {0.0, true}, {0.75, true}, {1.0, true}, {0.0, true},
                                     {1.0, true}}));
  EXPECT_EQ(dialog.Percent(), 1.0);
}

TEST_F(ProgressDialogTest, ACancelFromTheDriverIsSeenByTheWorkerAtItsNextCheck) {
  // The worker takes four steps and stops at the first check that finds cancel pressed.
  struct Case {
    double cancelAt;  // the progress at which the driver presses cancel (0: on opening; -1: never)
    int stepsTaken;
  };
  for (const Case& c : std::vector<Case>{{0.0, 0}, {0.5, 2}, {1.0, 4}, {-1.0, 4}}) {
    recordStages([&](ProgressDialog& dialog, double percent) {
      EXPECT_FALSE(dialog.Command(1));  // only the cancel button is handled
      if (percent == c.cancelAt) {
        EXPECT_TRUE(dialog.Command(cinema::progressCancelButton));
      }
    });
    int steps = 0;
    ScriptedDialog dialog([&](ScriptedDialog& self) {
      for (int step = 1; step <= 4 && !self.TestBreak(); ++step) {
        ++steps;
        self.SetPercent(step / 4.0);
      }
    });
    EXPECT_TRUE(dialog.Open(-2, -2));
    EXPECT_EQ(steps, c.stepsTaken) << "cancel at " << c.cancelAt;
    EXPECT_EQ(dialog.TestBreak(), c.cancelAt >= 0) << "cancel at " << c.cancelAt;
  }
}

TEST_F(ProgressDialogTest, AMainThreadJobQueuedByTheWorkerRunsWhileTheDialogIsOpen) {
  std::thread::id jobThread;
  cinema::JobResult result = cinema::JobResult::Pending;
  ScriptedDialog dialog([&](ScriptedDialog&) {
    cinema::MainThreadQueue& queue = cinema::GetMainThreadQueue();
    const auto job = queue.enqueue([&] { jobThread = std::this_thread::get_id(); });
    result = queue.waitFor(job, 30s);
    queue.cancel(job);  // a dialog that does not serve the queue fails the test instead of hanging it
  });
  EXPECT_TRUE(dialog.Open(-2, -2));
  EXPECT_EQ(result, cinema::JobResult::Done);
  EXPECT_EQ(jobThread, std::this_thread::get_id());
}

TEST_F(ProgressDialogTest, ADialogWhoseLayoutOrValuesFailDoesNotRunItsWorkerAndCanOpenLater) {
  for (const bool layoutFails : {true, false}) {
    recordStages();
    ScriptedDialog dialog;
    (layoutFails ? dialog.layoutOk : dialog.valuesOk) = false;
    EXPECT_FALSE(dialog.Open(-2, -2));
    EXPECT_EQ(dialog.workerRuns, 0);
    EXPECT_TRUE(seen.empty());

    dialog.layoutOk = dialog.valuesOk = true;
    EXPECT_TRUE(dialog.Open(-2, -2));
    EXPECT_EQ(dialog.workerRuns, 1);
    seen.clear();
  }
}

TEST_F(ProgressDialogTest, OpeningIsRefusedWhileOpenAndAReopenedDialogStartsAfresh) {
  // The first showing: the driver tries to open the dialog again and presses cancel.
  std::vector<bool> reopened;
  recordStages([&](ProgressDialog& dialog, double) {
    if (reopened.empty()) reopened.push_back(dialog.Open(-2, -2));
    dialog.Command(cinema::progressCancelButton);
  });
  std::vector<bool> cancelledAtStart;
  ScriptedDialog dialog([&](ScriptedDialog& self) {
    cancelledAtStart.push_back(self.TestBreak());
    self.SetPercent(0.5);
  });
  EXPECT_TRUE(dialog.Open(-2, -2));
  EXPECT_EQ(reopened, std::vector<bool>{false});
  EXPECT_EQ(dialog.workerRuns, 1);

  // Closed again: the same object opens, at 0 and with cancel not pressed.
  seen.clear();
  recordStages();
  EXPECT_TRUE(dialog.Open(-2, -2));
  EXPECT_EQ(dialog.workerRuns, 2);
  EXPECT_EQ(cancelledAtStart, (std::vector<bool>{true, false}));
  EXPECT_EQ(seen, (std::vector<Seen>{{0.0, true}, {0.5, true}}));
}
