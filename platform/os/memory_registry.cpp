/*
 * Keeps registry values in a list searched from the front, ignoring ASCII letter case; a write
 * replaces the matching entry or appends one, so writing never duplicates a pair.
 */
#include <algorithm>

#include "ascii_case.h"
#include "registry.h"

namespace zv::os {

std::optional<RegistryValue> MemoryRegistry::readValue(std::string_view keyPath, std::string_view valueName) const {
  for (const auto& entry : entries_) {
    if (equalIgnoringAsciiCase(entry.keyPath, keyPath) && equalIgnoringAsciiCase(entry.valueName, valueName)) {
      return entry.value;
    }
  }
  return std::nullopt;
}

// A key exists only through its own entries: after a write under "A\B" alone, "A" is not found.
bool MemoryRegistry::keyExists(std::string_view keyPath) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& entry) { return equalIgnoringAsciiCase(entry.keyPath, keyPath); });
}

bool MemoryRegistry::writeValue(std::string_view keyPath, std::string_view valueName, const RegistryValue& value) {
  for (auto& entry : entries_) {
    if (equalIgnoringAsciiCase(entry.keyPath, keyPath) && equalIgnoringAsciiCase(entry.valueName, valueName)) {
      // Only the value changes; path and name keep their earlier spelling.
      entry.value = value;
      return true;
    }
  }
  entries_.push_back({std::string(keyPath), std::string(valueName), value});
  return true;
}

}  // namespace zv::os
