// The host's open documents and which of them is active.
//
// The host owns every inserted document until it is killed or the list is cleared. The first
// document inserted into an empty list becomes active; killing the active document makes the
// first remaining one active. Documents built by a test are inserted here to be "open".
//
// Thread rules: the list is guarded, so any thread may ask for the active document; the
// documents themselves follow BaseDocument's rules.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "base_document.h"

namespace cinema {

// Hands `document` to the host and returns it; null when `document` is null.
BaseDocument* InsertBaseDocument(std::unique_ptr<BaseDocument> document);

// Closes and frees `document`. Does nothing for a document the host does not hold.
void KillDocument(BaseDocument* document);

// The active document; null only while no document is open.
BaseDocument* GetActiveDocument();

// Makes `document` active. Precondition: the host holds it.
void SetActiveDocument(BaseDocument* document);

// Loads the scene file `name` as a new, active document; false when `name` is no regular file.
// The stand-in reads nothing of the file: the document only lies where the file lies.
bool LoadFile(const Filename& name);

// The list behind the calls above, with the controls tests and the host simulator use.
class DocumentList {
 public:
  BaseDocument* insert(std::unique_ptr<BaseDocument> document);
  void kill(BaseDocument* document);
  BaseDocument* active() const;
  void setActive(BaseDocument* document);

  // The open documents in insertion order.
  std::vector<BaseDocument*> documents() const;
  // Frees every document; afterwards no document is active.
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<BaseDocument>> documents_;
  BaseDocument* active_ = nullptr;
};

DocumentList& documentList();

}  // namespace cinema
