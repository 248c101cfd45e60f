// The host's file name type: a path held as a host string.
//
// Paths use '/' between parts on this platform. Values are plain data; any thread may use its
// own copies.
#pragma once

#include "host_string.h"

namespace cinema {

class Filename {
 public:
  Filename() = default;
  explicit Filename(String path) : path_(std::move(path)) {}

  String GetString() const { return path_; }

  // True when the path is not empty.
  bool IsPopulated() const { return path_.GetCStringLen() > 0; }

  // The text after the last '.' of the last part of the path, without the dot; empty when that
  // part has no dot or ends in one ("scene.c4d" → "c4d", "a.d/scene" → "").
  String GetSuffix() const;

  // True when the suffix equals `suffix`, ASCII letters compared without regard to case (the
  // host treats "scene.C4D" as a Cinema 4D file too).
  bool CheckSuffix(const String& suffix) const;

  // Puts `suffix` in place of the suffix (the dot stays), or appends "." and `suffix` when the last
  // part has no dot ("scene.c4d" → "scene.zva", "scene" → "scene.zva").
  void SetSuffix(const String& suffix);

  // This path and `child` joined by one separator; either side alone when the other is empty.
  Filename operator+(const Filename& child) const;

  bool operator==(const Filename& other) const = default;

 private:
  String path_;
};

}  // namespace cinema
