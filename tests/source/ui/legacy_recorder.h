// The process-wide legacy analytics sender pointed at a local collector for the dialog tests: the
// events the collector received, in the order they were reported.
//
// The sender reads its collector from the settings once per process and cannot start again after
// a stop, so the collector belongs to the test program, not to a test: the program registers it
// as a global test environment, whose SetUp runs before any test can read the settings,
//   const auto* const legacyCollector = testing::AddGlobalTestEnvironment(new zv::test::LegacyCollector);
// and a test holds a LegacyRecorder, which starts the sender and sees only what is reported
// during its own life.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fake_http_server.h"
#include "scoped_env.h"
#include "service_settings.h"
#include "ua_event_sender.h"

namespace zv::test {

// One posted form's event; label and value are empty when the form carries none.
struct LegacyEvent {
  std::string category;
  std::string action;
  std::string label{};
  std::string value{};
  bool operator==(const LegacyEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LegacyEvent& event) {
  out << "(" << event.category << ", " << event.action;
  if (!event.label.empty() || !event.value.empty()) out << ", " << event.label << ", " << event.value;
  return out << ")";
}

class LegacyCollector : public testing::Environment {
 public:
  void SetUp() override {
    server_.emplace();
    base_.emplace("ZV_LEGACY_ANALYTICS_BASE", server_->url());
    current_ = this;
  }
  // The sender's worker ends while the collector still answers.
  void TearDown() override {
    Zv::uaEventSender().stop();
    current_ = nullptr;
  }

  // The registered collector; null outside the program's run or when none was registered.
  static LegacyCollector* current() { return current_; }
  FakeHttpServer& server() { return *server_; }

 private:
  static inline LegacyCollector* current_ = nullptr;
  std::optional<FakeHttpServer> server_;
  std::optional<ScopedEnv> base_;
};

class LegacyRecorder {
 public:
  // Starts the process's sender (once per process) and leaves out what earlier tests reported.
  LegacyRecorder() : collector_(LegacyCollector::current()) {
    if (collector_ == nullptr) {
      ADD_FAILURE() << "no LegacyCollector registered as a global test environment";
      return;
    }
    EXPECT_EQ(Zv::serviceSettings().legacyAnalyticsBase, collector_->server().url())
        << "the settings were read before the collector was set";
    Zv::uaEventSender().start("S24", "3.0.0.0020", "ui-test-client");
    events();
  }
  LegacyRecorder(const LegacyRecorder&) = delete;
  LegacyRecorder& operator=(const LegacyRecorder&) = delete;

  // The events reported since construction or the previous call, all of them: a mark reported
  // now is posted after every event queued before it, so its arrival closes the list.
  std::vector<LegacyEvent> events() {
    std::vector<LegacyEvent> found;
    if (collector_ == nullptr) return found;
    FakeHttpServer& server = collector_->server();
    const std::string mark = std::to_string(++marks_);
    EXPECT_EQ(Zv::uaEventSender().report(kMarkCategory, mark), Zv::UAEventSender::kQueued);
    for (size_t count = 1;; ++count) {
      // A bound for a broken sender, not a speed goal.
      if (!server.waitForRequests(count, std::chrono::seconds(20))) {
        ADD_FAILURE() << "the legacy mark " << mark << " never arrived";
        break;
      }
      const LegacyEvent event = eventOf(server.requests()[count - 1].body);
      if (event == LegacyEvent{kMarkCategory, mark}) break;
      found.push_back(event);
    }
    server.clearRequests();
    return found;
  }

 private:
  static constexpr const char* kMarkCategory = "zv_test_mark";

  // The form's fields ec, ea, el and ev, percent-decoded.
  static LegacyEvent eventOf(std::string_view form) {
    LegacyEvent event;
    while (!form.empty()) {
      const std::string_view field = form.substr(0, form.find('&'));
      form.remove_prefix(std::min(form.size(), field.size() + 1));
      const size_t equals = field.find('=');
      const std::string_view key = field.substr(0, equals);
      const std::string value = equals == std::string_view::npos ? "" : decoded(field.substr(equals + 1));
      if (key == "ec") event.category = value;
      if (key == "ea") event.action = value;
      if (key == "el") event.label = value;
      if (key == "ev") event.value = value;
    }
    return event;
  }

  static std::string decoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  }

  LegacyCollector* collector_;
  int marks_ = 0;
};

}  // namespace zv::test
