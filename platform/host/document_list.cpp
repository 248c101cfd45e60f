/*
 * Owns the open documents in one process-wide list and tracks the active one as a plain pointer
 * into it. The free functions forward to that list, and LoadFile also builds the document it
 * inserts. The list's methods lock a non-recursive mutex, so none of them may call another.
 */
#include "document_list.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <system_error>

#include "host_utf8.h"

namespace cinema {

BaseDocument* InsertBaseDocument(std::unique_ptr<BaseDocument> document) {
  return documentList().insert(std::move(document));
}

void KillDocument(BaseDocument* document) { documentList().kill(document); }

BaseDocument* GetActiveDocument() { return documentList().active(); }

void SetActiveDocument(BaseDocument* document) { documentList().setActive(document); }

bool LoadFile(const Filename& name) {
  const std::filesystem::path path(utf8Of(name.GetString()));
  std::error_code error;
  // With the error code, a failed lookup yields false instead of throwing.
  if (!std::filesystem::is_regular_file(path, error)) return false;
  // For "/a/b.c4d" the name becomes "b.c4d" and the folder below "/a".
  auto document = std::make_unique<BaseDocument>(Filename(stringOf(path.filename().string())));
  document->SetDocumentPath(Filename(stringOf(path.parent_path().string())));
  // Inserting activates a document only when none is active, so the explicit activation is needed.
  SetActiveDocument(InsertBaseDocument(std::move(document)));
  return true;
}

BaseDocument* DocumentList::insert(std::unique_ptr<BaseDocument> document) {
  if (!document) return nullptr;
  std::lock_guard lock(mutex_);
  // Taken before the move, which leaves `document` null.
  BaseDocument* inserted = document.get();
  documents_.push_back(std::move(document));
  if (!active_) active_ = inserted;
  return inserted;
}

void DocumentList::kill(BaseDocument* document) {
  // Declared before the lock so the document is freed after the lock is released.
  std::unique_ptr<BaseDocument> killed;
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(documents_.begin(), documents_.end(),
                                  [&](const auto& held) { return held.get() == document; });
  if (found == documents_.end()) return;
  killed = std::move(*found);
  documents_.erase(found);
  // With A, B and C open and B active, killing B makes A active; killing A or C leaves B active.
  if (active_ == document) active_ = documents_.empty() ? nullptr : documents_.front().get();
}

BaseDocument* DocumentList::active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void DocumentList::setActive(BaseDocument* document) {
  std::lock_guard lock(mutex_);
  // Null fails this check too, since insert never stores a null document.
  assert(std::any_of(documents_.begin(), documents_.end(), [&](const auto& held) { return held.get() == document; }));
  active_ = document;
}

std::vector<BaseDocument*> DocumentList::documents() const {
  std::lock_guard lock(mutex_);
  std::vector<BaseDocument*> list;
  for (const auto& held : documents_) list.push_back(held.get());
  return list;
}

void DocumentList::clear() {
  // Declared before the lock, as in kill, so the documents are destroyed after the mutex is
  // released.
  std::vector<std::unique_ptr<BaseDocument>> killed;
  std::lock_guard lock(mutex_);
  killed.swap(documents_);
  active_ = nullptr;
}

DocumentList& documentList() {
  static DocumentList instance;
  return instance;
}

}  // namespace cinema
