// `ms::DeletedList`: the identifiers of the entities removed since the last successful send, in
// the order of removal (the order the delete message carries them in), at most one per path.
// An index by path sits beside the list, so that finding and taking out a path that is added
// again before the send costs the same however long the list is: a sync that renames thousands
// of instances removes and adds thousands of paths. The scene sender keeps the paths that ended
// sessions left for the next one in such a list too (async_scene_sender.h).
//
// Threads: none of its own; its owner guards it.
#pragma once

#include "entities/identifier.h"

#include <cstddef>
#include <list>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ms {

class DeletedList {
 public:
  DeletedList() = default;
  DeletedList(const DeletedList&) = delete;  // the index points into the list's own nodes
  DeletedList& operator=(const DeletedList&) = delete;

  // Appends `identifier`; a path listed already keeps its entry and place.
  void append(Identifier identifier);
  // Takes out the entry of exactly this path, keeping the order of the rest; false when the path
  // is not listed.
  bool remove(std::string_view path);
  void clear();
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  // A copy of the entries, in the order of removal.
  std::vector<Identifier> list() const;

 private:
  using Entries = std::list<Identifier>;

  Entries entries_;
  // The keys view the paths held by the nodes of `entries_`, which never move.
  std::unordered_map<std::string_view, Entries::iterator> byPath_;
};

}  // namespace ms
