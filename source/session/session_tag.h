// The session tag: a short text kept inside a document under the plug-in's id that names the
// document's cache folder ("<file name>[<4 characters of a new UUID>]"). It is made once per
// document, so every later session of the document reuses the same cache folder.
//
// Because the tag decides a folder that is later deleted, a tag read back from a document is used
// only when it is a plain folder name; anything else is replaced by a new one. A tag made here is
// always plain, so a document keeps its tag for good.
//
// Thread: whichever thread owns the document (the main thread, or the export's worker while the
// main thread waits on it). Only the main thread stores tags.
#pragma once

#include <cstdint>
#include <optional>

#include "base_document.h"
#include "host_string.h"

namespace Zv {

inline constexpr int32_t kSessionTagPluginId = 1055557;
inline constexpr size_t kMaxSessionTagBytes = 200;

// True when `tag` can name a folder inside the document's folder: not empty, at most
// kMaxSessionTagBytes bytes, no '/' or '\\', no control characters, and not "." or "..".
bool isPlainSessionTag(const cinema::String& tag);

// The text kept under `pluginId`, without one trailing NUL; empty when the document holds none.
std::optional<cinema::String> readSessionTag(const cinema::BaseDocument& document, int32_t pluginId);

// The document's tag when it holds a plain one.
std::optional<cinema::String> storedSessionTag(const cinema::BaseDocument& document);

// A new plain tag for the document, not stored. The file name part has the characters a tag may
// not hold replaced by '_' and is cut (at a character boundary) to fit kMaxSessionTagBytes.
cinema::String newSessionTag(const cinema::BaseDocument& document);

// A new tag (newSessionTag), stored in the document.
cinema::String makeSessionTag(cinema::BaseDocument& document);

// The document's tag when it holds a plain one; otherwise a new tag, stored in the document.
// `made` tells which happened.
cinema::String sessionTagFor(cinema::BaseDocument& document, bool& made);

}  // namespace Zv
