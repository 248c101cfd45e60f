// The stand-in run on a thread of the test, in its own shared-memory namespace and with its
// record in a temporary folder; stopped and joined when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "scoped_shm_prefix.h"
#include "plugin_side.h"
#include "record.h"
#include "renderer_process.h"
#include "scripted_behaviour.h"
#include "temp_dir.h"

namespace zv::test {

class InProcessRenderer {
 public:
  explicit InProcessRenderer(const nlohmann::json& script = nlohmann::json::object(),
                             const std::string& pluginFile = "/docs/scene.c4d")
      : recordPath_(folder_ / "record.json"),
        process_(sim::parseBehaviour(script), recordPath_, {pluginFile, {"-pluginFile=" + pluginFile}}),
        thread_([this] {
          exitCode_ = process_.run(stop_);
          finished_ = true;
        }) {}
  ~InProcessRenderer() { stop(); }
  InProcessRenderer(const InProcessRenderer&) = delete;
  InProcessRenderer& operator=(const InProcessRenderer&) = delete;

  // Stops the run and returns its exit code.
  int stop() {
    stop_.request();
    if (thread_.joinable()) thread_.join();
    return exitCode_;
  }
  // Joins a run that ends by itself (a scripted exit); false when it is still running after 20 s.
  bool waitUntilFinished() {
    if (!eventually([this] { return finished_.load(); })) return false;
    thread_.join();
    return true;
  }
  int exitCode() const { return exitCode_; }

  nlohmann::json record() const { return sim::readRecord(recordPath_).value_or(nlohmann::json::object()); }
  // The record once `condition` holds for it; fails the test (and returns the last record) if not.
  template <typename Condition>
  nlohmann::json recordWhen(Condition condition) const {
    nlohmann::json last;
    const bool met = eventually([&] {
      last = record();
      return !last.empty() && condition(last);
    });
    EXPECT_TRUE(met) << "record never met the condition: " << last.dump();
    return last;
  }
  // The port the stand-in listens on (which the port mapping shows unless overridden).
  uint16_t port() const {
    return recordWhen([](const nlohmann::json& r) { return r["launch"].contains("port"); })["launch"]["port"];
  }
  const ScopedShmPrefix& shm() const { return shm_; }

 private:
  ScopedShmPrefix shm_;  // first: the namespace outlives the thread that uses it
  TempDir folder_;
  std::string recordPath_;
  sim::StopSignal stop_;
  sim::RendererProcess process_;
  std::atomic<bool> finished_{false};
  int exitCode_ = -1;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace zv::test
