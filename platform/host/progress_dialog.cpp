#include "progress_dialog.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "main_thread_queue.h"

namespace cinema {

namespace {

struct DriverSlot {
  std::mutex mutex;
  ProgressDriver driver;
};

DriverSlot& driverSlot() {
  static DriverSlot slot;
  return slot;
}

ProgressDriver currentDriver() {
  DriverSlot& slot = driverSlot();
  std::lock_guard lock(slot.mutex);
  return slot.driver;
}

}  // namespace

void setProgressDriver(ProgressDriver driver) {
  DriverSlot& slot = driverSlot();
  std::lock_guard lock(slot.mutex);
  slot.driver = std::move(driver);
}

bool ProgressDialog::Command(int32_t id) {
  if (id != progressCancelButton) return false;
  cancelRequested_ = true;
  return true;
}

bool ProgressDialog::Open(int32_t, int32_t, int32_t, int32_t) {
  if (open_.exchange(true)) return false;
  if (!CreateLayout() || !InitValues()) {
    open_ = false;
    return false;
  }
  // Each showing starts at 0 with cancel not pressed, whatever an earlier one of this object left.
  percent_ = 0.0;
  cancelRequested_ = false;
  if (const ProgressDriver driver = currentDriver()) driver(*this, Percent());

  std::atomic<bool> finished{false};
  std::thread worker([&] {
    Main();
    finished = true;
  });
  // The modal loop: the host keeps serving main-thread jobs (the driver's among them).
  GetMainThreadQueue().runUntil([&] { return finished.load(); }, MainThreadQueue::Clock::time_point::max());
  worker.join();
  open_ = false;
  return true;
}

void ProgressDialog::SetPercent(double percent) {
  // Written so that NaN (0 of 0 steps done) shows as 0: std::clamp would pass it through.
  percent_ = percent > 0.0 ? std::min(percent, 1.0) : 0.0;
  const ProgressDriver driver = currentDriver();
  if (!driver) return;
  const double seen = Percent();
  GetMainThreadQueue().runOnMainThread([this, &driver, seen] { driver(*this, seen); }, true);
}

}  // namespace cinema
