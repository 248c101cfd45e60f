#include "analytics_registry.h"

#include "os/registry.h"
#include "util/string_utils.h"

namespace Zv {

std::string analyticsRegistryKey(std::u16string_view section) {
  return std::string(zv::os::currentUserHive) + "\\SOFTWARE\\ZVBRIDGE\\" + toUtf8(section);
}

bool registryKeyExists(std::u16string_view section) {
  return zv::os::registry().keyExists(analyticsRegistryKey(section));
}

bool writeRegistryString(std::u16string_view section, std::u16string_view valueName, std::u16string_view value) {
  return zv::os::registry().writeValue(analyticsRegistryKey(section), toUtf8(valueName), toUtf8(value));
}

bool registryValueExists(std::u16string_view section, std::u16string_view valueName) {
  const auto value = zv::os::registry().readValue(analyticsRegistryKey(section), toUtf8(valueName));
  // A DWORD of that name does not read as a string, so it does not count.
  return value && std::holds_alternative<std::string>(*value);
}

}  // namespace Zv
