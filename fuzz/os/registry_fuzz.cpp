// Fuzz target for the registry file store.
//
// Input: the registry file's bytes, written to a file of the fuzzer's own temporary folder. Every
// key and value name the file holds is looked up (in the file's letter case and in upper case),
// and so are fixed names; the store is described and then written to. Nothing may throw; a
// written value must read back; and a file that reads as a store must still do so after the write.
#include "os/registry.h"
#include "temp_dir.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

namespace {

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void lookUp(const zv::os::FileRegistry& store, const std::string& key, const std::string& value) {
  store.keyExists(key);
  store.readValue(key, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zv::test::TempDir folder;
  zv::os::FileRegistry store(folder.write("registry.json", std::string(reinterpret_cast<const char*>(data), size)));

  // The names the file holds, found with the same JSON library; a file it cannot parse has none.
  const nlohmann::json parsed = nlohmann::json::parse(data, data + size, nullptr, false);
  if (parsed.is_object()) {
    for (const auto& [key, values] : parsed.items()) {
      lookUp(store, key, "");
      lookUp(store, upper(key), "");
      if (!values.is_object()) continue;
      for (const auto& [name, value] : values.items()) {
        lookUp(store, key, name);
        lookUp(store, upper(key), upper(name));
      }
    }
  }
  lookUp(store, "HKEY_CURRENT_USER\\Software\\Zo Rudeda\\Render", "CID");
  store.describe();

  const bool readable = !parsed.is_discarded() && parsed.is_object();
  const std::string key = "HKEY_CURRENT_USER\\Software\\Fuzz";
  const bool written = store.writeValue(key, "Count", zv::os::RegistryValue{std::uint32_t{7}});
  if (written != readable) std::abort();  // an unparsable store is never overwritten
  if (written && store.readValue(key, "count") != zv::os::RegistryValue{std::uint32_t{7}}) std::abort();
  return 0;
}
