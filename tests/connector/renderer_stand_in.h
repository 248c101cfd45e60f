// The pieces with which the renderer link's tests play the renderer inside the test process: its
// mappings, its raw-channel listener, an installation, and a clock at whose pauses the "renderer"
// changes its state, as a real renderer does while the link waits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_installation.h"
#include "link/local_socket_client.h"
#include "loopback_listener.h"
#include "os/clock.h"
#include "link/renderer_link.h"
#include "renderer_mappings_fake.h"
#include "scoped_shm_prefix.h"
#include "util/string_utils.h"
#include "temp_dir.h"

namespace zv::test {

// A manual clock that calls a script at each pause, with the pause's number (from 1).
class ScriptedClock final : public zv::os::ManualClock {
 public:
  void script(std::function<void(int)> onPause) {
    onPause_ = std::move(onPause);
    pauses_ = 0;
  }
  void sleepFor(std::chrono::milliseconds duration) override {
    ManualClock::sleepFor(duration);
    ++pauses_;
    if (onPause_) onPause_(pauses_);
  }
  int pauses() const { return pauses_; }

 private:
  std::function<void(int)> onPause_;
  int pauses_ = 0;
};

// Every test starts with a fresh global link holding the document path, a closed client, no
// renderer mappings, an empty in-memory registry and the scripted clock.
class RendererLinkFixture : public ::testing::Test {
 protected:
  static constexpr std::u16string_view documentPath = u"/scenes/caf\u00e9 \"quoted\" 'scene'.c4d";

  RendererLinkFixture() {
    resetLink();
    installation_.emplace();
  }
  ~RendererLinkFixture() override { Zv::LocalSocketClient::instance().close(); }

  static void resetLink() {
    Zv::LocalSocketClient::instance().close();
    Zv::rendererLink() = Zv::RendererLink{};
    Zv::rendererLink().pluginFile = std::u16string(documentPath);
  }

  // A renderer that runs with this status and listens at the listener's port.
  void runRenderer(int16_t status) {
    renderer_.publishStatus(status);
    renderer_.publishPort(listener_.port());
  }

  // Message 3 with the document path, as the renderer expects it.
  static std::vector<uint8_t> attachMessage() {
    std::vector<uint8_t> bytes;
    appendInt32(bytes, 3);
    appendWideString(bytes, documentPath);
    return bytes;
  }

  // What the launcher stand-in recorded: its working folder and arguments, one a line. Waits for
  // the launched program (a bound for a broken test, not a speed goal).
  std::string launchRecord() const {
    const std::string path = installation_->dir() / "launched-with.txt";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string text;
    while ((text = readFile(path)).find(".c4d\n") == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return text;
  }

  std::string expectedLaunchRecord() const {
    return std::filesystem::canonical(installation_->folder()).string() + "\n-pluginFile=" +
           Zv::toUtf8(documentPath) + "\n";
  }

  ScopedShmPrefix prefix_;
  std::optional<FakeInstallation> installation_;
  RendererMappingsFake renderer_;
  LoopbackPort listener_{true};
  ScriptedClock clock_;
  zv::os::ScopedClock useClock_{clock_};
};

}  // namespace zv::test
