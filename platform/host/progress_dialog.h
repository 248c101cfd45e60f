// The host's modal progress dialog: the plug-in's work runs on the dialog's own worker thread
// while the main thread shows a progress bar and a cancel button (button 2) and goes on running
// main-thread jobs.
//
// Headless: Open starts the worker and pumps the host's main-thread queue on the calling thread
// until the worker has returned. The user is played by a driver (tests, or a headless host): it
// runs on the main thread once the dialog is open and after each progress change, and may press
// the cancel button through Command. While a driver is installed, SetPercent waits until the
// driver has seen the value, so a script can cancel at an exact stage.
//
// Thread rules: Open, Command and the driver on the main thread; SetPercent, TestBreak and
// Percent from the worker (TestBreak and Percent from any thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "host_string.h"

namespace cinema {

inline constexpr int32_t progressCancelButton = 2;

class ProgressDialog {
 public:
  ProgressDialog() = default;
  ProgressDialog(const ProgressDialog&) = delete;
  ProgressDialog& operator=(const ProgressDialog&) = delete;
  virtual ~ProgressDialog() = default;

  virtual bool CreateLayout() { return true; }
  virtual bool InitValues() { return true; }
  // The cancel button (2) asks the worker to stop: TestBreak turns true, and the dialog closes
  // once the worker has returned. Other ids are ignored. True when handled.
  virtual bool Command(int32_t id);
  // The worker's body, on the dialog's thread.
  virtual void Main() = 0;
  virtual String GetTitle() const { return String("Progress"); }

  // Shows the dialog modally at (x, y) (-2: the host's default) and returns once the worker has
  // returned. False, without running the worker, when the layout or the initial values fail or a
  // dialog of this object is already open. Each showing starts at 0 with cancel not pressed.
  bool Open(int32_t x, int32_t y, int32_t width = 0, int32_t height = 0);

  // The progress bar, 0 to 1 (clamped; NaN counts as 0).
  void SetPercent(double percent);
  double Percent() const { return percent_.load(); }
  // Whether the user pressed cancel.
  bool TestBreak() const { return cancelRequested_.load(); }

 private:
  std::atomic<double> percent_{0.0};
  std::atomic<bool> cancelRequested_{false};
  std::atomic<bool> open_{false};
};

// The user, for every progress dialog: called on the main thread with the dialog and its progress.
using ProgressDriver = std::function<void(ProgressDialog& dialog, double percent)>;
// Installs `driver` (an empty one: none). Set up before a dialog opens.
void setProgressDriver(ProgressDriver driver);

}  // namespace cinema
