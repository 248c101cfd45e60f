// The host's document, as far as the plug-in reads and writes it: its identity, where it lies on
// disk, its parameters by id, and the data plug-ins keep inside it.
//
// Where the document lies is two parameters: DOCUMENT_PATH (1012), the folder, and
// DOCUMENT_FILENAME (1013), the file name with its suffix ("scene.c4d"). A document that was never
// saved has an empty folder and a name without suffix. Plug-in data is text kept under a plug-in
// id; it travels with the document (the host stores it in the document's file).
//
// Thread rules: the host's main thread uses a document; a worker may use it only while the main
// thread waits for that worker (a modal progress dialog). Nothing here locks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "ge_data.h"
#include "host_filename.h"
#include "host_string.h"

namespace cinema {

inline constexpr int32_t DOCUMENT_PATH = 1012;
inline constexpr int32_t DOCUMENT_FILENAME = 1013;

class BaseDocument {
 public:
  // A new document that was never saved, named `name` (no folder).
  explicit BaseDocument(Filename name = Filename(String("Untitled")));
  BaseDocument(const BaseDocument&) = delete;
  BaseDocument& operator=(const BaseDocument&) = delete;

  // Unique within the process for the life of the process: documents are compared by it, as a
  // pointer can be reused after a document is freed.
  uint64_t GetSerial() const { return serial_; }

  // The file name (parameter 1013) and the folder (parameter 1012).
  Filename GetDocumentName() const { return parameter(DOCUMENT_FILENAME).GetFilename(); }
  Filename GetDocumentPath() const { return parameter(DOCUMENT_PATH).GetFilename(); }
  void SetDocumentName(const Filename& name) { parameters_[DOCUMENT_FILENAME] = GeData(name); }
  void SetDocumentPath(const Filename& folder) { parameters_[DOCUMENT_PATH] = GeData(folder); }

  // Copies the parameter `id` into `out`; false (and `out` untouched) when the document has none.
  bool GetParameter(int32_t id, GeData& out) const;
  // Sets the parameter `id`. False, and nothing changed, when `id` is one of the location
  // parameters and `value` is not a file name.
  bool SetParameter(int32_t id, const GeData& value);

  // The text kept under `pluginId`, replacing any earlier one.
  void SetPluginData(int32_t pluginId, const String& text) { pluginData_[pluginId] = text; }
  // The text kept under `pluginId`; empty when there is none.
  std::optional<String> GetPluginData(int32_t pluginId) const;

  // Whether the document changed since it was last saved (or created).
  bool GetChanged() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }

 private:
  GeData parameter(int32_t id) const;

  uint64_t serial_;
  std::map<int32_t, GeData> parameters_;
  std::map<int32_t, String> pluginData_;
  bool changed_ = false;
};

}  // namespace cinema
