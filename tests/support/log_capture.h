// Records the messages logged through spdlog's default logger while a scope lives (the message
// text, without time, level or line end, and apart from it the level), and puts the previous
// default logger back after.
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zv::test {

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<RecordingSink>()), previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> messages() const { return sink_->messages(); }
  // The level of each message, in the same order.
  std::vector<spdlog::level::level_enum> levels() const { return sink_->levels(); }
  bool contains(const std::string& message) const {
    const auto all = messages();
    return std::find(all.begin(), all.end(), message) != all.end();
  }

 private:
  class RecordingSink final : public spdlog::sinks::base_sink<std::mutex> {
   public:
    std::vector<std::string> messages() {
      std::lock_guard lock(mutex_);
      return messages_;
    }
    std::vector<spdlog::level::level_enum> levels() {
      std::lock_guard lock(mutex_);
      return levels_;
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
      messages_.emplace_back(message.payload.data(), message.payload.size());
      levels_.push_back(message.level);
    }
    void flush_() override {}

   private:
    std::vector<std::string> messages_;
    std::vector<spdlog::level::level_enum> levels_;
  };

  std::shared_ptr<RecordingSink> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace zv::test
