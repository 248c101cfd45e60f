// The host's string type, as the plug-in sees it: text the host keeps in its own form, handed
// out as UTF-8 on request. The caller asks for the length first, then copies into its buffer.
#pragma once

#include <cstdint>
#include <string>

namespace cinema {

class String {
 public:
  String() = default;
  explicit String(std::string utf8) : utf8_(std::move(utf8)) {}

  // Bytes of the UTF-8 form, without a terminator.
  int32_t GetCStringLen() const { return static_cast<int32_t>(utf8_.size()); }

  // Copies at most capacity - 1 bytes of the UTF-8 form and a terminating NUL into `buffer`;
  // returns the number of bytes copied, without the NUL.
  int32_t GetCString(char* buffer, int32_t capacity) const;

  // Replaces the text with the NUL-terminated UTF-8 `text`.
  void SetCString(const char* text) { utf8_ = text ? text : ""; }

  bool operator==(const String& other) const = default;

 private:
  std::string utf8_;
};

}  // namespace cinema
