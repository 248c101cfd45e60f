/*
 * Loads a table of texts from a JSON file and answers lookups by id. Init parses the whole file
 * first, then replaces the shared table under the lock that lookups also take. A changed folder
 * takes effect only at the next Init without an argument.
 */
#include "ge_resource.h"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "host_utf8.h"

namespace cinema {

GeResource g_resource;

namespace {

std::mutex folderMutex;
Filename chosenFolder;

std::optional<int32_t> parseId(const std::string& text) {
  int32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The end check refuses trailing characters: "12x" parses as 12 but stops before the x.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return id;
}

std::optional<std::map<int32_t, String>> readTable(const Filename& file) {
  std::ifstream in(utf8Of(file.GetString()), std::ios::binary);
  if (!in) return std::nullopt;
  // With exceptions off, malformed JSON yields a discarded value, which the object test below
  // rejects.
  const nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
  if (!table.is_object()) return std::nullopt;
  std::map<int32_t, String> strings;
  for (const auto& [key, value] : table.items()) {
    const std::optional<int32_t> id = parseId(key);
    // One bad entry rejects the whole table, so no partial table is returned.
    if (!id || !value.is_string()) return std::nullopt;
    strings[*id] = stringOf(value.get<std::string>());
  }
  return strings;
}

}  // namespace

bool GeResource::Init() { return Init(pluginResourceFolder()); }

bool GeResource::Init(const Filename& folder) {
  std::optional<std::map<int32_t, String>> strings = readTable(folder + Filename(String("strings.json")));
  std::lock_guard lock(mutex_);
  strings_ = strings ? std::move(*strings) : std::map<int32_t, String>();
  return strings.has_value();
}

String GeResource::GetString(int32_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = strings_.find(id);
  // The result is built before the lock is released, so no reference into the map escapes.
  return found == strings_.end() ? String() : found->second;
}

bool GeResource::HasString(int32_t id) const {
  std::lock_guard lock(mutex_);
  return strings_.count(id) != 0;
}

String GeLoadString(int32_t id) { return g_resource.GetString(id); }

void setPluginResourceFolder(const Filename& folder) {
  std::lock_guard lock(folderMutex);
  chosenFolder = folder;
}

Filename pluginResourceFolder() {
  std::lock_guard lock(folderMutex);
  return chosenFolder.IsPopulated() ? chosenFolder : Filename(String(ZV_HOST_RESOURCE_FOLDER));
}

}  // namespace cinema
