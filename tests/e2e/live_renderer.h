// An installed renderer stand-in for end-to-end tests: an installation in a temporary folder,
// found through a registry file of its own, with a behaviour script; the renderer it launches is
// a real process under this test's shared-memory namespace. The process is ended with the scope.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "installation.h"
#include "link/local_socket_client.h"
#include "record.h"
#include "link/renderer_link.h"
#include "launched_programs.h"
#include "scoped_env.h"
#include "scoped_shm_prefix.h"
#include "util/string_utils.h"
#include "sync_connector.h"
#include "temp_dir.h"

namespace zv::test {

class LiveRendererTest : public testing::Test {
 protected:
  LiveRendererTest() {
    Zv::LocalSocketClient::instance().close();
    Zv::rendererLink() = Zv::RendererLink{};
  }
  ~LiveRendererTest() override {
    Zv::LocalSocketClient::instance().close();
    stopRenderer();
  }

  // Installs the stand-in with `script` (a behaviour script) and `version`.
  void install(const nlohmann::json& script = nlohmann::json::object(), const std::string& version = "2.7.0.1") {
    zv::sim::InstallOptions options;
    options.version = version;
    options.launcherSource = ZV_RENDERER_SIM_PATH;
    options.scriptPath = dir_.write("script.json", script.dump());
    options.recordPath = recordPath();
    zv::sim::install(dir_ / "renderer", options);
  }

  std::string recordPath() const { return dir_ / "record.json"; }

  nlohmann::json record() const { return zv::sim::readRecord(recordPath()).value_or(nlohmann::json::object()); }

  // The record once `ready` holds for it (a bound for a broken test, not a speed goal).
  template <typename Ready>
  nlohmann::json recordWhen(Ready&& ready) const {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    nlohmann::json current = record();
    while (!ready(current) && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      current = record();
    }
    return current;
  }

  // The renderer's record of its `index`-th model sync once it has finished with it (empty when it
  // never did).
  nlohmann::json finishedSync(size_t index) const {
    const auto finished = [index](const nlohmann::json& record) {
      return record.contains("syncs") && record["syncs"].size() > index && zv::sim::syncFinished(record["syncs"][index]);
    };
    const nlohmann::json current = recordWhen(finished);
    return finished(current) ? current["syncs"][index] : nlohmann::json::object();
  }

  // The renderer's notifications with message `message`, once `count` of them arrived.
  std::vector<nlohmann::json> notifications(int message, size_t count) const {
    const auto matching = [message](const nlohmann::json& record) {
      std::vector<nlohmann::json> found;
      for (const nlohmann::json& n : record.value("notifications", nlohmann::json::array())) {
        if (n.value("message", 0) == message) found.push_back(n);
      }
      return found;
    };
    return matching(recordWhen([&](const nlohmann::json& record) { return matching(record).size() >= count; }));
  }

  int32_t attach() { return Zv::openRenderer(documentPath().c_str()); }

  std::u16string documentPath() const { return Zv::utf8ToWide(dir_ / "scene \"one\".c4d"); }

  // Ends every renderer (and updater) started from the installation, the first launch and any
  // later one, and waits until they are gone, so the next test sees none of their processes.
  void stopRenderer() { stopProgramsStartedFrom(dir_ / "renderer"); }

  TempDir dir_;
  ScopedShmPrefix prefix_;
  ScopedEnv registry_{"ZV_REGISTRY_FILE", dir_ / "registry.json"};
  ScopedEnv appData_{"LOCALAPPDATA", dir_ / "appdata"};
};

}  // namespace zv::test
