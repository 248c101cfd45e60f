// The registry store over the Windows registry functions. Names are converted between UTF-8 and
// UTF-16; the registry compares key and value names without regard to letter case by itself.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ascii_case.h"
#include "registry.h"
#include "wide_text_win.h"

namespace zv::os {
namespace {

struct KeyLocation {
  HKEY hive;
  std::wstring subKey;
};

// "HKEY_CURRENT_USER\Software\..." as the hive's handle and the sub-key below it.
std::optional<KeyLocation> locate(std::string_view keyPath) {
  const size_t separator = keyPath.find('\\');
  const std::string_view hiveName = keyPath.substr(0, separator);
  const std::string_view subKey = separator == std::string_view::npos ? "" : keyPath.substr(separator + 1);
  if (equalIgnoringAsciiCase(hiveName, currentUserHive)) return KeyLocation{HKEY_CURRENT_USER, wideText(subKey)};
  if (equalIgnoringAsciiCase(hiveName, localMachineHive)) return KeyLocation{HKEY_LOCAL_MACHINE, wideText(subKey)};
  return std::nullopt;
}

// An open registry key, closed when the scope ends.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* receive() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

bool openKey(std::string_view keyPath, REGSAM access, Key& key) {
  const auto location = locate(keyPath);
  return location && RegOpenKeyExW(location->hive, location->subKey.c_str(), 0, access, key.receive()) == ERROR_SUCCESS;
}

// A string value's text: its UTF-16 units up to the first NUL or the end of the data.
std::string textOf(const std::vector<BYTE>& data) {
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  text.resize(std::min(text.find(L'\0'), text.size()));
  return utf8Text(text);
}

}  // namespace

RegistryStore& systemRegistry() {
  static WindowsRegistry store;
  return store;
}

std::optional<RegistryValue> WindowsRegistry::readValue(std::string_view keyPath, std::string_view valueName) const {
  Key key;
  if (!openKey(keyPath, KEY_QUERY_VALUE, key)) return std::nullopt;
  const std::wstring name = wideText(valueName);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::vector<BYTE> data(size);
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  data.resize(size);
  if (type == REG_SZ || type == REG_EXPAND_SZ) return textOf(data);
  if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
    DWORD number = 0;
    std::memcpy(&number, data.data(), sizeof number);
    return uint32_t{number};
  }
  return std::nullopt;
}

bool WindowsRegistry::keyExists(std::string_view keyPath) const {
  Key key;
  return openKey(keyPath, KEY_READ, key);
}

bool WindowsRegistry::writeValue(std::string_view keyPath, std::string_view valueName, const RegistryValue& value) {
  const auto location = locate(keyPath);
  Key key;
  if (!location || RegCreateKeyExW(location->hive, location->subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_SET_VALUE, nullptr, key.receive(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::wstring name = wideText(valueName);
  if (const auto* text = std::get_if<std::string>(&value)) {
    const std::wstring wide = wideText(*text);
    const auto bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));  // with the final NUL
    return RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()), bytes) ==
           ERROR_SUCCESS;
  }
  const DWORD number = std::get<uint32_t>(value);
  return RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                        sizeof number) == ERROR_SUCCESS;
}

}  // namespace zv::os
