// The host's UUID service: new unique ids and their text form.
//
// By default ids are random (version 4) from the operating system. Tests make them deterministic
// by seeding the service (a fixed stream of valid version-4 ids) or by scripting the exact ids
// to hand out next. Any thread may create ids; the controls are for test set-up.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "host_string.h"

namespace cinema {

class Uuid {
 public:
  using Bytes = std::array<uint8_t, 16>;

  Uuid() = default;  // the empty (all-zero) id
  explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

  // Makes this a new id from the host's service; false, and the id unchanged, when the service
  // could not make one.
  bool CreateId();

  bool IsEmpty() const { return bytes_ == Bytes{}; }

  // 36 characters, upper-case hexadecimal digits in groups of 8-4-4-4-12 joined by '-'
  // ("0F8FAD5B-D9CB-469F-A165-70867728950E").
  String ToString() const;

  const Bytes& bytes() const { return bytes_; }
  bool operator==(const Uuid& other) const = default;

 private:
  Bytes bytes_{};
};

// The service behind Uuid::CreateId.
class UuidService {
 public:
  // Random ids from the operating system (the default); forgets seed and script.
  void useSystem();
  // A deterministic stream of version-4 ids after any scripted ones: the same seed gives the same
  // ids in the same order.
  void seed(uint64_t seed);
  // Hands out `ids` in order before anything else (appended to any ids still scripted).
  void script(const std::vector<Uuid>& ids);

  // The next id; empty when the operating system cannot make one.
  std::optional<Uuid::Bytes> next();

 private:
  Uuid::Bytes fromSeed();

  std::mutex mutex_;
  std::deque<Uuid> scripted_;
  std::optional<uint64_t> state_;  // the seeded generator's state; empty means the system's ids
};

UuidService& uuidService();

}  // namespace cinema
