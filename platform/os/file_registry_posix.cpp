// The registry as a JSON file shared with other programs:
//   {"HKEY_CURRENT_USER\\Software\\Zo Rudeda\\Render": {"CID": "0123...", "Count": 3}}
// A JSON string is a string value, a whole number from 0 to 2^32-1 a DWORD value; anything else
// in the file is ignored. A file that cannot be parsed reads as an empty store and is never
// overwritten, so a hand-edited mistake costs no data; `describe()` names the mistake, so the
// messages of whoever found nothing in the store point at it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "ascii_case.h"
#include "known_folders.h"
#include "registry.h"

namespace zv::os {
namespace {

using nlohmann::json;

// Reads the store; empty optional when the file exists but is not a JSON object.
std::optional<json> loadStore(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return json::object();
  json store = json::parse(in, nullptr, false);
  if (store.is_discarded() || !store.is_object()) return std::nullopt;
  return store;
}

// What keeps the file at `path` from being read as a store; empty when nothing does.
std::string storeProblem(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return "does not exist";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be read";
  try {
    if (json::parse(in).is_object()) return {};
    return "cannot be parsed (it holds no JSON object) and reads as empty";
  } catch (const json::exception& parseError) {
    // A syntax error or a number too large for a double. The library's text starts with its own
    // tag, "[json.exception.parse_error.101] ".
    const std::string_view reason = parseError.what();
    const size_t tagEnd = reason.find("] ");
    return "cannot be parsed (" + std::string(tagEnd == reason.npos ? reason : reason.substr(tagEnd + 2)) +
           ") and reads as empty";
  }
}

json* findMember(json& object, std::string_view name) {
  for (auto& [memberName, member] : object.items()) {
    if (equalIgnoringAsciiCase(memberName, name)) return &member;
  }
  return nullptr;
}

std::optional<RegistryValue> toRegistryValue(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_unsigned() && value.get<uint64_t>() <= UINT32_MAX) return static_cast<uint32_t>(value.get<uint64_t>());
  return std::nullopt;
}

bool replaceFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp." + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary);
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::filesystem::remove(temporary);
    return false;
  }
  return true;
}

// Holds an exclusive lock on a file beside the store, so writers in several processes take turns.
class WriteLock {
 public:
  explicit WriteLock(const std::string& path) : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) release();
  }
  ~WriteLock() { release(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

}  // namespace

std::string defaultRegistryPath() {
  std::string path = environmentValue("ZV_REGISTRY_FILE");
  if (!path.empty()) return path;
  std::string config = environmentValue("XDG_CONFIG_HOME");
  if (config.empty()) config = environmentValue("HOME") + "/.config";
  return config + "/zvbridge/registry.json";
}

RegistryStore& systemRegistry() {
  static FileRegistry defaultStore;
  return defaultStore;
}

FileRegistry::FileRegistry(std::string path) : path_(std::move(path)) {}

std::string FileRegistry::path() const { return path_.empty() ? defaultRegistryPath() : path_; }

std::optional<RegistryValue> FileRegistry::readValue(std::string_view keyPath, std::string_view valueName) const {
  auto store = loadStore(path());
  if (!store) return std::nullopt;
  json* key = findMember(*store, keyPath);
  if (!key || !key->is_object()) return std::nullopt;
  json* value = findMember(*key, valueName);
  return value ? toRegistryValue(*value) : std::nullopt;
}

bool FileRegistry::keyExists(std::string_view keyPath) const {
  auto store = loadStore(path());
  if (!store) return false;
  json* key = findMember(*store, keyPath);
  return key && key->is_object();
}

std::string FileRegistry::describe() const {
  const std::string file = path();
  const std::string problem = storeProblem(file);
  return "the registry file " + file + (problem.empty() ? "" : ", which " + problem);
}

bool FileRegistry::writeValue(std::string_view keyPath, std::string_view valueName, const RegistryValue& value) {
  const std::string file = path();
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
  WriteLock lock(file);
  if (!lock.held()) return false;
  auto store = loadStore(file);
  if (!store) return false;
  json* key = findMember(*store, keyPath);
  if (!key) key = &(*store)[std::string(keyPath)];
  // A member that holds no values is the key readers find (in whatever letter case): it is filled.
  if (!key->is_object()) *key = json::object();
  json newValue = std::holds_alternative<std::string>(value) ? json(std::get<std::string>(value))
                                                              : json(std::get<uint32_t>(value));
  if (json* existing = findMember(*key, valueName)) *existing = std::move(newValue);
  else (*key)[std::string(valueName)] = std::move(newValue);
  return replaceFile(file, store->dump(2) + "\n");
}

}  // namespace zv::os
