/*
 * The list keeps the removal order and the index finds an entry by path; append, remove and clear
 * change both together.
 */
#include "entity_manager/deleted_list.h"

#include <utility>

namespace ms {

void DeletedList::append(Identifier identifier) {
  if (byPath_.contains(identifier.path)) return;
  const auto entry = entries_.insert(entries_.end(), std::move(identifier));
  // The key must view the string inside the node, since the parameter has been moved from.
  byPath_.emplace(entry->path, entry);
}

bool DeletedList::remove(std::string_view path) {
  const auto found = byPath_.find(path);
  if (found == byPath_.end()) return false;
  const Entries::iterator entry = found->second;
  byPath_.erase(found);  // before the node that holds its key goes
  entries_.erase(entry);
  return true;
}

void DeletedList::clear() {
  byPath_.clear();
  entries_.clear();
}

std::vector<Identifier> DeletedList::list() const { return {entries_.begin(), entries_.end()}; }

}  // namespace ms
