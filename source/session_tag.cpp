/*
 * Gives a document the text that names its cache folder, reusing the stored one where possible.
 * sessionTagFor reads the text, tests it with isPlainSessionTag and falls back to makeSessionTag,
 * which overwrites what was stored. Saving the document is left to the caller, which learns
 * through made that there is something new to save.
 */
#include "session_tag.h"

#include <string>

#include "host_text.h"
#include "host_uuid.h"

namespace Zv {

bool isPlainSessionTag(const cinema::String& tag) {
  const std::string text = toUtf8String(tag);
  if (text.empty() || text.size() > kMaxSessionTagBytes || text == "." || text == "..") return false;
  for (const char c : text) {
    // Bytes of multi-byte UTF-8 characters are 0x80 or more; as a signed char they would be
    // negative and count as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

std::optional<cinema::String> readSessionTag(const cinema::BaseDocument& document, int32_t pluginId) {
  std::optional<cinema::String> stored = document.GetPluginData(pluginId);
  if (!stored) return std::nullopt;
  std::string text = toUtf8String(*stored);
  // The host keeps the text as written, which may include its terminator.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return cinema::String(std::move(text));
}

cinema::String makeSessionTag(cinema::BaseDocument& document) {
  cinema::Uuid id;
  id.CreateId();  // a failed service leaves the all-zero id, whose text still makes a usable tag
  const std::string idText = toUtf8String(id.ToString());
  const std::string name = toUtf8String(document.GetDocumentName().GetString());
  cinema::String tag(name + "[" + idText.substr(0, 4) + "]");
  document.SetPluginData(kSessionTagPluginId, tag);
  return tag;
}

cinema::String sessionTagFor(cinema::BaseDocument& document, bool& made) {
  std::optional<cinema::String> stored = readSessionTag(document, kSessionTagPluginId);
  // The null test comes first because the second test dereferences stored.
  made = !stored || !isPlainSessionTag(*stored);
  return made ? makeSessionTag(document) : *stored;
}

}  // namespace Zv
