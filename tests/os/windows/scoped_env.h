// Sets an environment variable for the lifetime of a scope and restores the old value after (the
// Windows form of tests/support/scoped_env.h). It sets the process's environment, which the OS
// services read and started programs inherit; an empty value is a value, not a removal.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "os/known_folders.h"
#include "os/wide_text_win.h"

namespace zv::test {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    const bool isSet = GetEnvironmentVariableW(os::wideText(name_).c_str(), nullptr, 0) != 0;
    if (isSet) old_ = os::environmentValue(name_.c_str());
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    SetEnvironmentVariableW(os::wideText(name_).c_str(), value ? os::wideText(*value).c_str() : nullptr);
  }

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace zv::test
