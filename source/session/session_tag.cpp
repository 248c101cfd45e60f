#include "session/session_tag.h"

#include <algorithm>
#include <string>

#include "host_text.h"
#include "host_uuid.h"

namespace Zv {

namespace {

constexpr size_t kIdChars = 4;
constexpr size_t kMaxNameBytes = kMaxSessionTagBytes - kIdChars - 2;  // room for "[xxxx]"

// A separator would let the tag reach out of the document's folder; a control character has no
// place in a folder name.
bool isForbiddenTagByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
}

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The file name as the tag's first part, such that the whole tag passes isPlainSessionTag.
std::string tagNamePart(std::string name) {
  std::replace_if(name.begin(), name.end(), isForbiddenTagByte, '_');
  if (name.size() > kMaxNameBytes) {
    size_t end = kMaxNameBytes;
    while (end > 0 && isUtf8Continuation(name[end])) --end;
    name.resize(end);
  }
  return name;
}

}  // namespace

bool isPlainSessionTag(const cinema::String& tag) {
  const std::string text = toUtf8String(tag);
  if (text.empty() || text.size() > kMaxSessionTagBytes || text == "." || text == "..") return false;
  return std::none_of(text.begin(), text.end(), isForbiddenTagByte);
}

std::optional<cinema::String> readSessionTag(const cinema::BaseDocument& document, int32_t pluginId) {
  std::optional<cinema::String> stored = document.GetPluginData(pluginId);
  if (!stored) return std::nullopt;
  std::string text = toUtf8String(*stored);
  // The host keeps the text as written, which may include its terminator.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return cinema::String(std::move(text));
}

std::optional<cinema::String> storedSessionTag(const cinema::BaseDocument& document) {
  std::optional<cinema::String> stored = readSessionTag(document, kSessionTagPluginId);
  if (stored && !isPlainSessionTag(*stored)) return std::nullopt;
  return stored;
}

cinema::String newSessionTag(const cinema::BaseDocument& document) {
  cinema::Uuid id;
  id.CreateId();  // a failed service leaves the all-zero id, whose text still makes a usable tag
  const std::string idText = toUtf8String(id.ToString());
  const std::string name = tagNamePart(toUtf8String(document.GetDocumentName().GetString()));
  return cinema::String(name + "[" + idText.substr(0, kIdChars) + "]");
}

cinema::String makeSessionTag(cinema::BaseDocument& document) {
  cinema::String tag = newSessionTag(document);
  document.SetPluginData(kSessionTagPluginId, tag);
  return tag;
}

cinema::String sessionTagFor(cinema::BaseDocument& document, bool& made) {
  std::optional<cinema::String> stored = storedSessionTag(document);
  made = !stored;
  return made ? makeSessionTag(document) : *stored;
}

}  // namespace Zv
