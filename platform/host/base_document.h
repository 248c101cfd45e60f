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
#include <memory>
#include <optional>
#include <vector>

#include "ge_data.h"
#include "host_filename.h"
#include "host_material.h"
#include "host_object.h"
#include "host_string.h"

namespace cinema {

inline constexpr int32_t DOCUMENT_PATH = 1012;
inline constexpr int32_t DOCUMENT_FILENAME = 1013;
// The unit-scale data (UnitScaleData) in the document's data container; absent by default.
inline constexpr int32_t documentUnitScale = 2117;

// The active view of a document, as far as the conversion reads it.
struct ViewSettings {
  // Display-filter bits: an object passes when the filter is 0 or shares a bit with the object's
  // filter categories.
  uint32_t displayFilter = 0;
  // The camera the view looks through: an object of the document, or the document's editor
  // camera (outside the object tree); null when the view has none.
  HostObject* camera = nullptr;
};

// The document's active render settings, as far as the conversion reads them (5008, 5009).
struct RenderSettings {
  int32_t width = 0;
  int32_t height = 0;
};

// Time parameters of the document: current time, frames per second (int), range start and end.
inline constexpr int32_t documentTime = 1000;
inline constexpr int32_t documentFps = 1001;
inline constexpr int32_t documentMinTime = 1002;
inline constexpr int32_t documentMaxTime = 1003;

class HostBitmap;

class BaseDocument {
 public:
  // A new document that was never saved, named `name` (no folder).
  explicit BaseDocument(Filename name = Filename(String("Untitled")));
  ~BaseDocument();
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

  // The object tree: the top-level objects in order; null when the document is empty.
  HostObject* firstObject() const { return firstObject_; }
  // Inserts `object` at the top level, as the last object or after `after` (a top-level object).
  HostObject* insertObject(std::unique_ptr<HostObject> object, HostObject* after = nullptr);
  // Objects inserted into an object already in the document are in the document too
  // (HostObject::appendChild); HostObject::remove takes an object out wherever it is.

  // The document's materials, in order.
  HostMaterial* addMaterial(std::unique_ptr<HostMaterial> material);
  const std::vector<std::unique_ptr<HostMaterial>>& materials() const { return materials_; }

  // The active view; absent when the document shows none.
  const std::optional<ViewSettings>& activeView() const { return activeView_; }
  void setActiveView(std::optional<ViewSettings> view) { activeView_ = view; }

  // The camera of the editor view: an object the document owns outside its object tree.
  HostObject* setEditorCamera(std::unique_ptr<HostObject> camera);
  HostObject* editorCamera() const { return editorCamera_.get(); }

  // The active render settings; absent when the document has none.
  const std::optional<RenderSettings>& renderSettings() const { return renderSettings_; }
  void setRenderSettings(std::optional<RenderSettings> settings) { renderSettings_ = settings; }

  // The selected (active) objects, in selection order.
  const std::vector<HostObject*>& selectedObjects() const { return selection_; }
  void setSelectedObjects(std::vector<HostObject*> objects) { selection_ = std::move(objects); }

  // The picture the host saved with the document; null when it has none.
  const HostBitmap* GetDocPreviewBitmap() const { return preview_.get(); }
  void setPreviewBitmap(std::shared_ptr<const HostBitmap> preview) { preview_ = std::move(preview); }

  // The current time (parameter 1000) and moving it; evaluate() then applies every track of the
  // document's objects and their tags at that time, as the host's evaluation of animation,
  // expressions and caches does.
  HostTime time() const;
  void setTime(const HostTime& time);
  void evaluate();
  // How many times evaluate() ran (tests check that a pass restored the document).
  int32_t evaluationCount() const { return evaluations_; }

  // Whether the document changed since it was last saved (or created).
  bool GetChanged() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }

 private:
  GeData parameter(int32_t id) const;

  uint64_t serial_;
  std::map<int32_t, GeData> parameters_;
  std::map<int32_t, String> pluginData_;
  bool changed_ = false;
  friend class HostObject;
  HostObject* firstObject_ = nullptr;  // owned: the top-level chain
  HostObject* lastObject_ = nullptr;   // its end, so appending stays constant time
  std::vector<std::unique_ptr<HostMaterial>> materials_;
  std::optional<ViewSettings> activeView_;
  std::unique_ptr<HostObject> editorCamera_;
  std::optional<RenderSettings> renderSettings_;
  std::vector<HostObject*> selection_;
  std::shared_ptr<const HostBitmap> preview_;
  int32_t evaluations_ = 0;
};

}  // namespace cinema
