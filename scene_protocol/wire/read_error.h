// The one failure of the scene protocol's readers. It is a std::runtime_error, so callers that
// catch the standard runtime error (as the formats' own checks throw) catch it too.
#pragma once

#include <stdexcept>
#include <string>

namespace mu {

class ReadError : public std::runtime_error {
 public:
  explicit ReadError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace mu
