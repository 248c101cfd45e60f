// Collects every text mu::debugPrint sends while it lives, then puts the previous sink back.
#pragma once

#include "memory/debug_print.h"

#include <string>
#include <string_view>
#include <vector>

namespace zv::test {

class DebugCapture {
 public:
  DebugCapture()
      : previous_(mu::setDebugSink([this](std::string_view text) { texts_.emplace_back(text); })) {}
  ~DebugCapture() { mu::setDebugSink(previous_); }
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
  mu::DebugSink previous_;
};

}  // namespace zv::test
