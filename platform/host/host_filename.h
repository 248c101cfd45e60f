// The host's file name type: a path held as a host string.
#pragma once

#include "host_string.h"

namespace cinema {

class Filename {
 public:
  Filename() = default;
  explicit Filename(String path) : path_(std::move(path)) {}

  String GetString() const { return path_; }

 private:
  String path_;
};

}  // namespace cinema
