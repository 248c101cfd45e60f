// The analytics library's flags in the current user's registry hive: one key per section,
// HKEY_CURRENT_USER\SOFTWARE\ZVBRIDGE\<section>, holding string values. The analytics API keeps
// "first_visit" = "true" there under "common", "Cinema 4D" and the build's "C4D_<label>"; only
// the presence of a string value counts, never its text, and the flags are never removed.
//
// The functions go through the process's registry store (os/registry.h); sections and value
// names are wide text, stored as UTF-8.
//
// Thread: the host's main thread (the store a test installs need not be thread-safe).
#pragma once

#include <string>
#include <string_view>

namespace Zv {

// "HKEY_CURRENT_USER\SOFTWARE\ZVBRIDGE\" followed by the section.
std::string analyticsRegistryKey(std::u16string_view section);

// True when the section's key exists.
bool registryKeyExists(std::u16string_view section);

// Stores the string value, creating the key when needed. False when the store cannot be written.
bool writeRegistryString(std::u16string_view section, std::u16string_view valueName, std::u16string_view value);

// True when the key exists and holds a string value of that name (any text, even empty). Never
// creates the key.
bool registryValueExists(std::u16string_view section, std::u16string_view valueName);

}  // namespace Zv
