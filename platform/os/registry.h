// The registry: keys and values spelled as on Windows, held in a small store.
//
// A key path names the hive first, "HKEY_CURRENT_USER\Software\Zo Rudeda\Render"; key paths and
// value names compare without regard to ASCII letter case, as Windows does. A value is a string
// (UTF-8 here) or a DWORD.
//
// On Linux the store is a JSON file shared with other programs (the renderer stand-in among
// them): one object whose members are key paths, each an object of value name to value (a JSON
// string or number). Its path is ZV_REGISTRY_FILE, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/zvbridge/registry.json.
// On Windows the store is the registry itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zv::os {

using RegistryValue = std::variant<std::string, uint32_t>;

inline constexpr std::string_view currentUserHive = "HKEY_CURRENT_USER";
inline constexpr std::string_view localMachineHive = "HKEY_LOCAL_MACHINE";

class RegistryStore {
 public:
  virtual ~RegistryStore() = default;

  // Empty when the key or the value is missing or the store cannot be read.
  virtual std::optional<RegistryValue> readValue(std::string_view keyPath, std::string_view valueName) const = 0;
  virtual bool keyExists(std::string_view keyPath) const = 0;
  // Creates the key when needed; false when the store cannot be written.
  virtual bool writeValue(std::string_view keyPath, std::string_view valueName, const RegistryValue& value) = 0;
  // Names the store for messages, with what keeps it from being read when something does.
  virtual std::string describe() const { return "the registry"; }
};

// The process's registry: the system's store unless a test installed another.
RegistryStore& registry();
// Installs `replacement` (nullptr restores the default). The caller keeps it alive.
void setRegistry(RegistryStore* replacement);

// The system's store: the file store at the default path on Linux, the registry on Windows.
RegistryStore& systemRegistry();

#ifdef _WIN32
// The Windows registry, in this process's view. Key paths start with HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE; other hives are neither read nor written. Strings are written as REG_SZ and
// read from REG_SZ or REG_EXPAND_SZ (unexpanded), up to their first NUL; DWORDs are REG_DWORD.
class WindowsRegistry final : public RegistryStore {
 public:
  std::optional<RegistryValue> readValue(std::string_view keyPath, std::string_view valueName) const override;
  bool keyExists(std::string_view keyPath) const override;
  bool writeValue(std::string_view keyPath, std::string_view valueName, const RegistryValue& value) override;
};
#else
std::string defaultRegistryPath();

// The JSON file store. Every call reads the file afresh, so values written by other processes
// are seen at once; writes hold an exclusive lock beside the file and replace it atomically
// (a temporary file, then rename). With an empty path it follows `defaultRegistryPath()`.
class FileRegistry final : public RegistryStore {
 public:
  explicit FileRegistry(std::string path = {});
  std::optional<RegistryValue> readValue(std::string_view keyPath, std::string_view valueName) const override;
  bool keyExists(std::string_view keyPath) const override;
  bool writeValue(std::string_view keyPath, std::string_view valueName, const RegistryValue& value) override;
  // "the registry file /home/a/.config/zvbridge/registry.json", followed by ", which does not
  // exist", ", which cannot be read", or ", which cannot be parsed (<reason>) and reads as empty".
  std::string describe() const override;

 private:
  std::string path() const;
  std::string path_;
};
#endif

// A store in memory, for unit tests.
class MemoryRegistry final : public RegistryStore {
 public:
  std::optional<RegistryValue> readValue(std::string_view keyPath, std::string_view valueName) const override;
  bool keyExists(std::string_view keyPath) const override;
  bool writeValue(std::string_view keyPath, std::string_view valueName, const RegistryValue& value) override;
  std::string describe() const override { return "the in-memory registry"; }

 private:
  struct Entry {
    std::string keyPath;
    std::string valueName;
    RegistryValue value;
  };
  std::vector<Entry> entries_;
};

}  // namespace zv::os
